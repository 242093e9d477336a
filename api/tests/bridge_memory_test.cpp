// The exports when memory runs out. This program replaces the global
// operator new, which the loaded engine library uses too, with one that fails
// on request: every allocation of the calling thread, or every one from a
// given size on. An export that cannot allocate must answer with a panic
// reply or a refused (empty) buffer; an exception escaping through the C
// interface would stop the whole process.
#include "bridge/posting.h"
#include "bridge/stream_sink.h"
#include "qel/event_stream.h"
#include "qel_engine_harness.h"
#include "wire/reply.h"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <gtest/gtest.h>
#include <limits>
#include <new>

namespace {

thread_local bool t_fail_every_allocation = false;
std::atomic<std::size_t> g_fail_from_size{std::numeric_limits<std::size_t>::max()};

void* allocate(std::size_t size)
{
    if (t_fail_every_allocation || size >= g_fail_from_size.load()) return nullptr;
    return std::malloc(size == 0 ? 1 : size);
}

void* allocate_or_throw(std::size_t size)
{
    if (void* memory = allocate(size)) return memory;
    throw std::bad_alloc();
}

} // namespace

// Every form the engine or the C++ run time may use, so that none of them
// bypasses the failures (a sanitizer run time brings its own otherwise).
void* operator new(std::size_t size)
{
    return allocate_or_throw(size);
}
void* operator new[](std::size_t size)
{
    return allocate_or_throw(size);
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept
{
    return allocate(size);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept
{
    return allocate(size);
}
void operator delete(void* memory) noexcept
{
    std::free(memory);
}
void operator delete[](void* memory) noexcept
{
    std::free(memory);
}
void operator delete(void* memory, std::size_t) noexcept
{
    std::free(memory);
}
void operator delete[](void* memory, std::size_t) noexcept
{
    std::free(memory);
}
void operator delete(void* memory, const std::nothrow_t&) noexcept
{
    std::free(memory);
}
void operator delete[](void* memory, const std::nothrow_t&) noexcept
{
    std::free(memory);
}

namespace qel {
namespace {

using harness::Bytes;
using harness::engine;

// Fails every allocation of this thread while it lives.
class NoMemoryHere {
public:
    NoMemoryHere() { t_fail_every_allocation = true; }
    ~NoMemoryHere() { t_fail_every_allocation = false; }
    NoMemoryHere(const NoMemoryHere&) = delete;
    NoMemoryHere& operator=(const NoMemoryHere&) = delete;
};

// A post function that keeps the last message in fixed storage, since it may
// run while its thread cannot allocate.
std::atomic<std::int64_t> g_port{0};
std::array<std::uint8_t, 256> g_message{};
std::atomic<std::int32_t> g_length{0};

bool keep_last(std::int64_t port, std::uint8_t* msg, std::int32_t len, QelReleaseFn release)
{
    const auto kept = std::min<std::size_t>(static_cast<std::size_t>(len), g_message.size());
    std::memcpy(g_message.data(), msg, kept);
    g_length = static_cast<std::int32_t>(kept);
    g_port = port;
    release(msg, len);
    return true;
}

std::string last_panic_text()
{
    const Bytes message(g_message.begin(), g_message.begin() + g_length.load());
    const auto view = wire::split_reply(message);
    EXPECT_EQ(view.action, wire::Action::Panic);
    wire::ByteReader in(view.payload);
    return in.read_text();
}

TEST(OutOfMemory, ArgumentBuffersThatCannotBeHadAreRefused)
{
    constexpr std::int32_t kLarge = 1 << 20;
    const QelBuffer small = engine().vec_new(4);
    ASSERT_EQ(small.len, 4);
    g_fail_from_size = kLarge;
    const QelBuffer large = engine().vec_new(kLarge);
    // The old buffer goes in every case; the leak check sees to that.
    const QelBuffer grown = engine().vec_resize(small.ptr, small.len, kLarge);
    g_fail_from_size = std::numeric_limits<std::size_t>::max();
    EXPECT_EQ(large.ptr, nullptr);
    EXPECT_EQ(large.len, 0);
    EXPECT_EQ(grown.ptr, nullptr);
    EXPECT_EQ(grown.len, 0);
}

TEST(OutOfMemory, ASynchronousCallThatCannotAllocateGivesARefusedReply)
{
    constexpr std::int32_t kSettingOptions = 4;
    QelBuffer reply{};
    {
        const NoMemoryHere failing;
        reply = engine().dispatch_sync_call(kSettingOptions, nullptr, 0, 0);
    }
    EXPECT_EQ(reply.ptr, nullptr);
    EXPECT_EQ(reply.len, 0);
    engine().free_sync_result(reply.ptr, reply.len);
}

TEST(OutOfMemory, AnAsynchronousCallThatCannotAllocateGetsTheOutOfMemoryPanic)
{
    engine().set_post_function(&keep_last);
    // Decoding this uuid needs memory of its own (it is too long to be kept
    // inside the text object).
    const Bytes arguments = harness::encode_args(
        wire::ReadUnitArgs{"A-UUID-FAR-TOO-LONG-TO-BE-KEPT-INSIDE-THE-TEXT-OBJECT"});
    const QelBuffer buffer = harness::argument_buffer(arguments);
    {
        const NoMemoryHere failing;
        engine().dispatch_async_call(static_cast<std::int32_t>(wire::CallId::ReadUnit), 4711,
                                     buffer.ptr, buffer.len, buffer.len);
    }
    // Decoding runs on the caller's thread, so the reply is there already.
    EXPECT_EQ(g_port.load(), 4711);
    EXPECT_EQ(last_panic_text(), "the engine ran out of memory");
    engine().set_post_function(&harness::Mailbox::post);
}

// The forwarder runs here on the test thread, from the objects this program
// links, so it posts through their post function and not the library's.
TEST(OutOfMemory, AnEventThatCannotBeBuiltClosesTheStreamLikeARefusedPost)
{
    constexpr std::int64_t kStreamPort = 4713;
    bridge::set_post_function(&keep_last);
    auto [sender, receiver] = make_event_channel();
    ASSERT_TRUE(sender.send(EngineEvent{EngineEvent::Disconnected{"UNIT1", "device closed"}, 1}));
    bridge::StreamSink sink(kStreamPort);
    {
        const NoMemoryHere failing;
        api::forward_events(std::move(receiver), std::move(sink));
    }
    // The stream is closed, and the event thread learns it from its next send
    // failing, as when the UI closes the port.
    EXPECT_EQ(g_port.load(), kStreamPort);
    EXPECT_EQ(Bytes(g_message.begin(), g_message.begin() + g_length.load()),
              wire::end_of_stream_message());
    EXPECT_FALSE(sender.send(EngineEvent{EngineEvent::Disconnected{"UNIT1", "device closed"}, 1}));
    bridge::set_post_function(nullptr);
}

} // namespace
} // namespace qel
