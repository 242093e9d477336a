// The engine half of the bridge run time, linked in directly from qel_api:
// the failure guard's panic replies, the stream sink's one end-of-stream
// message, the event stream's window of messages with the UI, and the last
// shutdown hook, which must not return while a post is still inside the UI's
// post function. These programs do not get the library's __cxa_throw
// wrapper, so no panic here carries a backtrace.
#include "bridge/failure_guard.h"
#include "bridge/posting.h"
#include "bridge/shutdown_hooks.h"
#include "bridge/stream_sink.h"
#include "byte_compare.h"
#include "qel/event_stream.h"
#include "wire/byte_reader.h"
#include "wire/reply.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <gtest/gtest.h>
#include <map>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace qel::bridge {
namespace {

std::string panic_text(const GuardedReply& reply)
{
    EXPECT_EQ(reply.outcome, Outcome::Panic);
    const wire::ReplyView view = wire::split_reply(reply.message);
    EXPECT_EQ(view.action, wire::Action::Panic);
    wire::ByteReader in(view.payload);
    return in.read_text();
}

TEST(FailureGuard, SuccessKeepsTheWorksReply)
{
    const GuardedReply reply = run_guarded("core_version", [] { return wire::success_reply("x"); });
    EXPECT_EQ(reply.outcome, Outcome::Success);
    EXPECT_EQ(reply.message, wire::success_reply("x"));
}

TEST(FailureGuard, EveryFailureBecomesAPanicReplyWithValidText)
{
    const struct {
        const char* name;
        void (*fail)();
        std::string text;
    } cases[] = {
        {"exception with a message",
         [] { throw std::runtime_error("start() must be called first"); },
         "start() must be called first"},
        {"failure without a message", [] { throw 42; }, "the engine failed without a description"},
        // The UI could not decode a panic text that is not UTF-8 at all.
        {"message with raw bytes", [] { throw std::runtime_error("port \xFF\xFE gone"); },
         "port ?? gone"},
    };
    for (const auto& c : cases) {
        const GuardedReply reply = run_guarded("list_units", [&]() -> wire::Message {
            c.fail();
            return wire::success_reply();
        });
        EXPECT_EQ(panic_text(reply), c.text) << c.name;
    }
}

// Counts the messages posted to each port; nothing is refused.
std::mutex g_mutex;
std::map<std::int64_t, std::vector<wire::Message>> g_posted;

bool record_post(std::int64_t port, std::uint8_t* msg, std::int32_t len, QelReleaseFn release)
{
    {
        const std::lock_guard lock(g_mutex);
        g_posted[port].emplace_back(msg, msg + len);
    }
    release(msg, len);
    return true;
}

TEST(StreamSink, TheLastCopyToGoClosesTheStreamOnce)
{
    set_post_function(&record_post);
    constexpr std::int64_t kPort = 77;
    {
        StreamSink sink(kPort);
        ASSERT_TRUE(sink.post(wire::success_reply()));
        // Copies let go on several threads at once; only the last one may
        // close the stream.
        std::vector<std::thread> holders;
        for (int i = 0; i < 8; ++i)
            holders.emplace_back([copy = sink] { static_cast<void>(copy.port()); });
        for (auto& holder : holders)
            holder.join();
        const std::lock_guard lock(g_mutex);
        EXPECT_EQ(g_posted[kPort].size(), 1u) << "a copy closed the stream while others lived";
    }
    const std::lock_guard lock(g_mutex);
    ASSERT_EQ(g_posted[kPort].size(), 2u);
    EXPECT_EQ(g_posted[kPort].back(), wire::end_of_stream_message());
    set_post_function(nullptr);
}

// The out-of-memory reply and the end-of-stream message are posted from
// static storage, written out by hand so that posting them needs no memory;
// they must stay byte for byte what the encoder makes.
TEST(StaticMessages, AreWhatTheEncoderMakes)
{
    set_post_function(&record_post);
    constexpr std::int64_t kPort = 78;
    EXPECT_TRUE(post_out_of_memory(kPort));
    post_end_of_stream(kPort);
    const std::lock_guard lock(g_mutex);
    ASSERT_EQ(g_posted[kPort].size(), 2u);
    EXPECT_TRUE(
        test::same_bytes(g_posted[kPort][0], wire::panic_reply("the engine ran out of memory")));
    EXPECT_TRUE(test::same_bytes(g_posted[kPort][1], wire::end_of_stream_message()));
    set_post_function(nullptr);
}

// A UI that holds what it is handed until the test lets it go, as the UI run
// time holds a message until its handler has run.
struct Held {
    std::uint8_t* bytes;
    std::int32_t length;
    QelReleaseFn release;
};
std::vector<Held> g_held;
std::size_t g_most_held = 0;

bool hold_post(std::int64_t, std::uint8_t* msg, std::int32_t len, QelReleaseFn release)
{
    const std::lock_guard lock(g_mutex);
    g_held.push_back(Held{msg, len, release});
    g_most_held = std::max(g_most_held, g_held.size());
    return true;
}

// Releases what the UI holds now; how many that was.
std::size_t release_held()
{
    std::vector<Held> released;
    {
        const std::lock_guard lock(g_mutex);
        released.swap(g_held);
    }
    for (const Held& held : released)
        held.release(held.bytes, held.length);
    return released.size();
}

template <typename Condition>
bool wait_until(Condition condition)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

TEST(EventWindow, TheForwarderHandsTheUiAtMostAWindowOfEventsAndTheRestWaitsInTheEngine)
{
    set_post_function(&hold_post);
    auto [sender, receiver] = make_event_channel();
    // Outcomes of writes, which are never merged: every one must arrive.
    constexpr int kEvents = 3 * kEventsInFlight;
    for (int i = 0; i < kEvents; ++i) {
        ASSERT_TRUE(sender.send(EngineEvent{EngineEvent::WriteFinished{
            WriteResult{WriteResult::Confirmed{}}, "U" + std::to_string(i)}}));
    }
    std::thread forwarder(api::forward_events, std::move(receiver), StreamSink(79));
    EXPECT_TRUE(wait_until([&] {
        const std::lock_guard lock(g_mutex);
        return g_held.size() == kEventsInFlight &&
               sender.queued() == static_cast<std::size_t>(kEvents - kEventsInFlight);
    }));

    // As the UI lets go, the rest follows, never more than the window at once.
    std::size_t released = 0;
    EXPECT_TRUE(wait_until([&] {
        released += release_held();
        return released == static_cast<std::size_t>(kEvents);
    }));

    // Closing the channel ends the forwarder, which closes the stream.
    {
        const EventSender gone = std::move(sender);
    }
    forwarder.join();
    const std::lock_guard lock(g_mutex);
    EXPECT_EQ(g_most_held, static_cast<std::size_t>(kEventsInFlight));
    ASSERT_EQ(g_held.size(), 1u);
    EXPECT_TRUE(test::same_bytes(
        std::vector<std::uint8_t>(g_held[0].bytes, g_held[0].bytes + g_held[0].length),
        wire::end_of_stream_message()));
    g_held.clear();
    set_post_function(nullptr);
}

// The UI's side of shutting down: once the last hook has returned, it tears
// down what its post function uses, so no post may be inside it any more.
std::atomic<bool> g_hook_called{false};
std::atomic<bool> g_hook_returned{false};
std::atomic<int> g_inside{0};
std::atomic<int> g_inside_after_the_hook{0};

bool watched_post(std::int64_t, std::uint8_t* msg, std::int32_t len, QelReleaseFn release)
{
    ++g_inside;
    if (g_hook_returned) ++g_inside_after_the_hook;
    // While the hook runs, stay inside a while: long enough for a hook that
    // does not wait to return meanwhile.
    if (g_hook_called) {
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(200);
        while (!g_hook_returned && std::chrono::steady_clock::now() < until)
            std::this_thread::yield();
    }
    if (g_hook_returned) ++g_inside_after_the_hook;
    release(msg, len);
    --g_inside;
    return true;
}

TEST(ShutdownHook, TheLastHookReturnsOnlyOnceNoPostIsUnderWay)
{
    set_post_function(&watched_post);
    const QelShutdownHook hook = new_shutdown_hook();
    std::atomic<bool> stop{false};
    std::atomic<int> posted{0};
    std::vector<std::thread> posters;
    for (int i = 0; i < 6; ++i) {
        posters.emplace_back([&] {
            while (!stop) {
                static_cast<void>(try_post(1, wire::success_reply()));
                ++posted;
            }
        });
    }
    while (g_inside == 0 || posted < 1000)
        std::this_thread::yield();

    g_hook_called = true;
    hook();
    g_hook_returned = true;
    EXPECT_EQ(g_inside.load(), 0) << "posts were still inside the post function";

    stop = true;
    for (auto& poster : posters)
        poster.join();
    EXPECT_EQ(g_inside_after_the_hook.load(), 0);
    set_post_function(nullptr);
}

} // namespace
} // namespace qel::bridge
