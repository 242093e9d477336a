// Channel behaviour the engine relies on: order, closing when the last sender
// goes (after the queue is drained), failing sends once the receiver is gone,
// the three ways of receiving, and the descriptor of a pollable channel.
// Threaded cases are meant for the thread sanitizer build as much as for
// their assertions.
#include "messages/channel.h"

#include <chrono>
#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <poll.h>
#include <string>
#include <thread>
#include <vector>

namespace qel {
namespace {

using namespace std::chrono_literals;

TEST(Channel, DeliversInOrderAndThenReportsClosedAfterLastSenderGoes)
{
    auto [tx, rx] = make_channel<int>();
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(tx.send(i).has_value());
    {
        // Dropping every sender closes the channel, but only for a drained
        // queue: what was sent before still arrives.
        const Sender<int> gone = std::move(tx);
    }
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(rx.recv(), i);
    EXPECT_EQ(rx.recv(), std::unexpected(RecvError::Closed));
    EXPECT_EQ(rx.try_recv(), std::unexpected(RecvError::Closed));
    EXPECT_EQ(rx.recv_for(1ms), std::unexpected(RecvError::Closed));
}

TEST(Channel, StaysOpenWhileAnyCopyOfTheSenderLives)
{
    auto [tx, rx] = make_channel<int>();
    std::optional<Sender<int>> copy = tx;
    {
        const Sender<int> gone = std::move(tx);
    }
    EXPECT_EQ(rx.try_recv(), std::unexpected(RecvError::Empty));
    ASSERT_TRUE(copy->send(7).has_value());

    copy.reset();
    EXPECT_EQ(rx.recv(), 7);
    EXPECT_EQ(rx.recv(), std::unexpected(RecvError::Closed));
}

TEST(Channel, SendFailsAndGivesTheMessageBackOnceTheReceiverIsGone)
{
    auto [tx, rx] = make_channel<std::unique_ptr<std::string>>();
    ASSERT_TRUE(tx.send(std::make_unique<std::string>("queued")).has_value());
    {
        const auto gone = std::move(rx);
    }

    auto result = tx.send(std::make_unique<std::string>("late"));
    ASSERT_FALSE(result.has_value());
    ASSERT_NE(result.error(), nullptr);
    EXPECT_EQ(*result.error(), "late");
}

TEST(Channel, DetachedEndsBehaveAsClosed)
{
    const Sender<int> tx;
    EXPECT_FALSE(tx.send(1).has_value());
    Receiver<int> rx;
    EXPECT_EQ(rx.recv(), std::unexpected(RecvError::Closed));
}

TEST(Channel, ReceiveWithTimeLimit)
{
    auto [tx, rx] = make_channel<int>();
    EXPECT_EQ(rx.recv_for(5ms), std::unexpected(RecvError::TimedOut));

    std::thread sender([tx = tx] {
        std::this_thread::sleep_for(20ms);
        (void)tx.send(42);
    });
    EXPECT_EQ(rx.recv_for(10s), 42);
    sender.join();
}

TEST(Channel, BlockedReceiverWakesWhenTheLastSenderGoes)
{
    auto [tx, rx] = make_channel<int>();
    std::thread dropper([tx = std::move(tx)]() mutable {
        std::this_thread::sleep_for(20ms);
        const Sender<int> gone = std::move(tx);
    });
    EXPECT_EQ(rx.recv(), std::unexpected(RecvError::Closed));
    dropper.join();
}

TEST(Channel, ManySendersKeepTheirOwnOrder)
{
    constexpr int kSenders = 4;
    constexpr int kEach = 2000;
    auto [tx, rx] = make_channel<std::pair<int, int>>();
    std::vector<std::thread> senders;
    for (int s = 0; s < kSenders; ++s) {
        senders.emplace_back([s, tx = tx] {
            for (int i = 0; i < kEach; ++i)
                ASSERT_TRUE(tx.send({s, i}).has_value());
        });
    }
    {
        const auto gone = std::move(tx);
    }

    std::vector<int> next(kSenders, 0);
    int received = 0;
    while (auto message = rx.recv()) {
        const auto [s, i] = *message;
        EXPECT_EQ(i, next[s]) << "sender " << s;
        next[s] = i + 1;
        ++received;
    }
    EXPECT_EQ(received, kSenders * kEach);
    for (auto& sender : senders)
        sender.join();
}

// Whether a poll on the receiver's descriptor would return now.
bool readable(const Receiver<int>& rx)
{
    pollfd entry{rx.descriptor(), POLLIN, 0};
    return ::poll(&entry, 1, 0) == 1;
}

TEST(PollableChannel, DescriptorIsReadableExactlyWhileAReceiveWouldNotWait)
{
    auto [plain_tx, plain_rx] = make_channel<int>();
    EXPECT_EQ(plain_rx.descriptor(), -1);

    auto [tx, rx] = make_channel<int>(Waiting::Pollable);
    ASSERT_GE(rx.descriptor(), 0);
    EXPECT_FALSE(readable(rx));

    // Two messages: still readable after the first is taken, since a
    // worker takes one per wake-up and must not sleep on the second.
    ASSERT_TRUE(tx.send(1).has_value());
    ASSERT_TRUE(tx.send(2).has_value());
    EXPECT_TRUE(readable(rx));
    EXPECT_EQ(rx.try_recv(), 1);
    EXPECT_TRUE(readable(rx));
    EXPECT_EQ(rx.try_recv(), 2);
    EXPECT_FALSE(readable(rx));
    EXPECT_EQ(rx.try_recv(), std::unexpected(RecvError::Empty));
    EXPECT_FALSE(readable(rx));

    // Closing is news too, and stays so.
    {
        const Sender<int> gone = std::move(tx);
    }
    EXPECT_TRUE(readable(rx));
    EXPECT_EQ(rx.try_recv(), std::unexpected(RecvError::Closed));
    EXPECT_TRUE(readable(rx));
}

TEST(PollableChannel, APollOnTheDescriptorWakesForASendFromAnotherThread)
{
    auto [tx, rx] = make_channel<int>(Waiting::Pollable);
    std::thread sender([tx = tx] {
        std::this_thread::sleep_for(20ms);
        (void)tx.send(42);
    });
    pollfd entry{rx.descriptor(), POLLIN, 0};
    EXPECT_EQ(::poll(&entry, 1, 10'000), 1);
    EXPECT_EQ(rx.try_recv(), 42);
    sender.join();
}

} // namespace
} // namespace qel
