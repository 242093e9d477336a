// The message ports on a real GLib main loop: posting from other threads,
// delivery in order on the main thread, one wake per burst, a long backlog
// that leaves the loop to other work, refusals, and that every accepted
// message is released exactly once. The messages are
// allocated here and counted by their release function, as the engine's are.
#include "runtime/message_ports.h"
#include "runtime/uncaught_errors.h"
#include "support/main_loop_wait.h"

#include <atomic>
#include <chrono>
#include <cstring>
#include <glib.h>
#include <gtest/gtest.h>
#include <optional>
#include <stdexcept>
#include <thread>
#include <vector>

namespace qel::ui {
namespace {

using test::runPending;
using test::runUntil;

std::atomic<int> g_released{0};

void release(std::uint8_t* bytes, std::int32_t /*length*/)
{
    ++g_released;
    delete[] bytes;
}

// A message that carries its sender and its sequence number.
struct Numbered {
    std::uint32_t sender = 0;
    std::uint32_t sequence = 0;
};

bool postNumbered(PortNumber port, Numbered numbered)
{
    auto* bytes = new std::uint8_t[sizeof numbered];
    std::memcpy(bytes, &numbered, sizeof numbered);
    if (MessagePorts::post(port, bytes, sizeof numbered, &release)) return true;
    delete[] bytes; // refused: still ours
    return false;
}

Numbered readNumbered(std::span<const std::uint8_t> message)
{
    Numbered numbered;
    if (message.size() != sizeof numbered) throw std::runtime_error("not a numbered message");
    std::memcpy(&numbered, message.data(), sizeof numbered);
    return numbered;
}

class MessagePortsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        runPending();
        g_released = 0;
        setUncaughtErrorPresenter(
            [this](const std::string& message) { uncaught.push_back(message); });
    }
    void TearDown() override { setUncaughtErrorPresenter({}); }

    // A port that records what it receives and on which thread.
    PortNumber recordingPort(AfterMessage after = AfterMessage::KeepOpen)
    {
        return MessagePorts::open([this, after](std::span<const std::uint8_t> message) {
            received.push_back(readNumbered(message));
            on_main_thread = on_main_thread && std::this_thread::get_id() == main_thread;
            return after;
        });
    }

    std::vector<Numbered> received;
    std::vector<std::string> uncaught;
    const std::thread::id main_thread = std::this_thread::get_id();
    bool on_main_thread = true;
};

TEST_F(MessagePortsTest, ABurstFromAnEngineThreadWakesTheLoopOnceAndArrivesInOrder)
{
    const PortNumber port = recordingPort();
    const std::uint64_t wakes = MessagePorts::wakeCount();
    constexpr std::uint32_t kBurst = 200;
    std::thread engine([port] {
        for (std::uint32_t i = 0; i < kBurst; ++i)
            EXPECT_TRUE(postNumbered(port, {0, i}));
    });
    engine.join();
    EXPECT_EQ(MessagePorts::wakeCount() - wakes, 1u);
    EXPECT_TRUE(received.empty()) << "nothing is delivered outside the main loop";

    runPending();
    ASSERT_EQ(received.size(), kBurst);
    for (std::uint32_t i = 0; i < kBurst; ++i)
        EXPECT_EQ(received[i].sequence, i);
    EXPECT_TRUE(on_main_thread);
    EXPECT_EQ(g_released, static_cast<int>(kBurst));
    MessagePorts::close(port);
}

TEST_F(MessagePortsTest, PostsToPortsThatAreNotOpenAreRefusedAndStayThePosters)
{
    const PortNumber closed = recordingPort();
    MessagePorts::close(closed);
    EXPECT_FALSE(MessagePorts::isOpen(closed));
    EXPECT_FALSE(postNumbered(closed, {}));
    EXPECT_FALSE(postNumbered(closed + 1000000, {})) << "a port never opened";
    runPending();
    EXPECT_TRUE(received.empty());
    EXPECT_EQ(g_released, 0) << "a refused message is not released by the ports";
}

TEST_F(MessagePortsTest, AMessageWhosePortClosesAfterPostingIsReleasedUndelivered)
{
    const PortNumber port = recordingPort();
    ASSERT_TRUE(postNumbered(port, {0, 1}));
    ASSERT_TRUE(postNumbered(port, {0, 2}));
    MessagePorts::close(port);
    runPending();
    EXPECT_TRUE(received.empty());
    EXPECT_EQ(g_released, 2);
}

TEST_F(MessagePortsTest, AOneShotPortTakesItsFirstMessageAndThenRefuses)
{
    const PortNumber port = recordingPort(AfterMessage::Close);
    // Both accepted while the port is open; only the first is delivered.
    ASSERT_TRUE(postNumbered(port, {0, 1}));
    ASSERT_TRUE(postNumbered(port, {0, 2}));
    runPending();
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0].sequence, 1u);
    EXPECT_EQ(g_released, 2);
    EXPECT_FALSE(MessagePorts::isOpen(port));
    EXPECT_FALSE(postNumbered(port, {0, 3}));
}

TEST_F(MessagePortsTest, AHandlerThatFailsIsReportedAndLeavesItsPortClosed)
{
    const PortNumber port = MessagePorts::open([](std::span<const std::uint8_t>) -> AfterMessage {
        throw std::runtime_error("handler broke");
    });
    ASSERT_TRUE(postNumbered(port, {}));
    ASSERT_TRUE(postNumbered(port, {}));
    runPending();
    EXPECT_EQ(uncaught, std::vector<std::string>{"handler broke"});
    EXPECT_EQ(g_released, 2);
    EXPECT_FALSE(MessagePorts::isOpen(port));
}

TEST_F(MessagePortsTest, AHandlerMayCloseItsOwnPortAndOpenAnother)
{
    PortNumber first = 0;
    PortNumber second = 0;
    first = MessagePorts::open([&](std::span<const std::uint8_t>) {
        MessagePorts::close(first);
        second = recordingPort();
        return AfterMessage::KeepOpen;
    });
    ASSERT_TRUE(postNumbered(first, {}));
    runPending();
    EXPECT_FALSE(MessagePorts::isOpen(first));
    ASSERT_TRUE(MessagePorts::isOpen(second));
    EXPECT_GT(second, first) << "numbers are never handed out twice";
    MessagePorts::close(second);
}

TEST_F(MessagePortsTest, ConcurrentPostersKeepTheirOwnOrder)
{
    const PortNumber a = recordingPort();
    const PortNumber b = recordingPort();
    constexpr std::uint32_t kSenders = 4;
    constexpr std::uint32_t kEach = 2000;
    std::vector<std::thread> senders;
    for (std::uint32_t sender = 0; sender < kSenders; ++sender) {
        senders.emplace_back([=] {
            for (std::uint32_t i = 0; i < kEach; ++i)
                postNumbered(sender % 2 == 0 ? a : b, {sender, i});
        });
    }
    // The main loop delivers while the senders are still posting.
    EXPECT_TRUE(runUntil([&] { return received.size() == kSenders * kEach; }));
    for (std::thread& sender : senders)
        sender.join();

    std::vector<std::uint32_t> next(kSenders, 0);
    for (const Numbered& numbered : received) {
        ASSERT_EQ(numbered.sequence, next[numbered.sender]) << "sender " << numbered.sender;
        ++next[numbered.sender];
    }
    EXPECT_TRUE(on_main_thread);
    EXPECT_EQ(g_released, static_cast<int>(kSenders * kEach));
    MessagePorts::close(a);
    MessagePorts::close(b);
}

// A backlog that takes long to hand over (a unit flooding its line, slow
// handlers) is handed over in slices: the page's refresh, input and drawing
// get the main loop in between, and not only after the last message.
TEST_F(MessagePortsTest, ALongBacklogLeavesTheLoopToOtherWorkBetweenSlices)
{
    constexpr std::uint32_t kBacklog = 100;
    std::uint32_t delivered = 0;
    const PortNumber port = MessagePorts::open([&](std::span<const std::uint8_t>) {
        // A handler that takes a millisecond.
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(1);
        while (std::chrono::steady_clock::now() < until) {
        }
        ++delivered;
        return AfterMessage::KeepOpen;
    });
    std::thread engine([port] {
        for (std::uint32_t i = 0; i < kBacklog; ++i)
            EXPECT_TRUE(postNumbered(port, {0, i}));
    });
    engine.join();
    // What the page schedules when the state changes, at the priority it
    // uses: it must not wait for the whole backlog.
    struct Refresh {
        const std::uint32_t& delivered;
        std::optional<std::uint32_t> deliveredBefore;
    } refresh{delivered, std::nullopt};
    g_idle_add_full(
        G_PRIORITY_HIGH_IDLE,
        [](gpointer data) {
            auto* ran = static_cast<Refresh*>(data);
            ran->deliveredBefore = ran->delivered;
            return G_SOURCE_REMOVE;
        },
        &refresh, nullptr);
    EXPECT_TRUE(runUntil([&] { return delivered == kBacklog; }));
    ASSERT_TRUE(refresh.deliveredBefore.has_value());
    EXPECT_LT(*refresh.deliveredBefore, kBacklog);
    EXPECT_EQ(g_released, static_cast<int>(kBacklog));
    MessagePorts::close(port);
}

} // namespace
} // namespace qel::ui
