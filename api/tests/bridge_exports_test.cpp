// The engine library as the UI sees it: loaded by name with dlopen, its
// exports bound by name, a post function that collects (port, bytes), and
// calls made through the two dispatchers. Only behaviour that holds whatever
// the call bodies do is checked here: decoding, panic replies, init_app,
// posting and the process-wide bridge state. AddressSanitizer's leak check
// proves that argument buffers and refused messages are released.
#include "byte_compare.h"
#include "qel_bridge.h"
#include "wire/byte_reader.h"
#include "wire/byte_writer.h"
#include "wire/call_args.h"
#include "wire/interface_hash.h"
#include "wire/reply.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>

namespace qel {
namespace {

using test::Bytes;
using namespace std::chrono_literals;

const std::string kLibraryPath = std::string(QEL_ENGINE_DIR) + "/libqel_engine.so";

// The exports, bound by name once per test program.
struct Engine {
    decltype(&::interface_hash) interface_hash;
    decltype(&::dispatch_async_call) dispatch_async_call;
    decltype(&::dispatch_sync_call) dispatch_sync_call;
    decltype(&::qel_bridge_set_post_function) set_post_function;
    decltype(&::qel_bridge_set_runtime_api) set_runtime_api;
    decltype(&::qel_bridge_new_shutdown_hook) new_shutdown_hook;
    decltype(&::qel_bridge_vec_new) vec_new;
    decltype(&::qel_bridge_vec_resize) vec_resize;
    decltype(&::qel_bridge_free_sync_result) free_sync_result;
};

template <typename F>
F bind(void* library, const char* name)
{
    void* symbol = dlsym(library, name);
    if (symbol == nullptr) throw std::runtime_error(std::string("missing export ") + name);
    return reinterpret_cast<F>(symbol);
}

const Engine& engine()
{
    static const Engine bound = [] {
        void* library = dlopen(kLibraryPath.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (library == nullptr) throw std::runtime_error(dlerror());
        return Engine{
            bind<decltype(&::interface_hash)>(library, "interface_hash"),
            bind<decltype(&::dispatch_async_call)>(library, "dispatch_async_call"),
            bind<decltype(&::dispatch_sync_call)>(library, "dispatch_sync_call"),
            bind<decltype(&::qel_bridge_set_post_function)>(library,
                                                            "qel_bridge_set_post_function"),
            bind<decltype(&::qel_bridge_set_runtime_api)>(library, "qel_bridge_set_runtime_api"),
            bind<decltype(&::qel_bridge_new_shutdown_hook)>(library,
                                                            "qel_bridge_new_shutdown_hook"),
            bind<decltype(&::qel_bridge_vec_new)>(library, "qel_bridge_vec_new"),
            bind<decltype(&::qel_bridge_vec_resize)>(library, "qel_bridge_vec_resize"),
            bind<decltype(&::qel_bridge_free_sync_result)>(library, "qel_bridge_free_sync_result"),
        };
    }();
    return bound;
}

// What the UI run time's post function would queue: every message by port.
// Ports of different tests never overlap, so leftovers do not matter.
class Mailbox {
public:
    static bool post(std::int64_t port, std::uint8_t* msg, std::int32_t len, QelReleaseFn release)
    {
        auto& box = instance();
        if (box.m_refuse.load()) {
            box.m_refused.fetch_add(1);
            return false;
        }
        {
            const std::lock_guard lock(box.m_mutex);
            box.m_messages.emplace(port, Bytes(msg, msg + len));
        }
        release(msg, len);
        box.m_arrived.notify_all();
        return true;
    }

    static Mailbox& instance()
    {
        static Mailbox box;
        return box;
    }

    // The first message for the port, waiting up to two seconds for it.
    std::optional<Bytes> wait(std::int64_t port, std::chrono::milliseconds limit = 2000ms)
    {
        std::unique_lock lock(m_mutex);
        if (!m_arrived.wait_for(lock, limit, [&] { return m_messages.contains(port); })) {
            return std::nullopt;
        }
        return take_locked(port);
    }

    // The first message for the port if it is already there.
    std::optional<Bytes> now(std::int64_t port)
    {
        const std::lock_guard lock(m_mutex);
        if (!m_messages.contains(port)) return std::nullopt;
        return take_locked(port);
    }

    std::atomic<bool> m_refuse{false};
    std::atomic<int> m_refused{0};

private:
    std::optional<Bytes> take_locked(std::int64_t port)
    {
        auto it = m_messages.find(port);
        Bytes bytes = std::move(it->second);
        m_messages.erase(it);
        return bytes;
    }

    std::mutex m_mutex;
    std::condition_variable m_arrived;
    std::multimap<std::int64_t, Bytes> m_messages;
};

// Next free port number, so that every call of every test has its own.
std::int64_t fresh_port()
{
    static std::atomic<std::int64_t> next{1000};
    return next.fetch_add(1);
}

// An argument buffer as the UI makes it: allocated by the engine, the
// arguments written at its start, possibly with spare bytes behind them.
QelBuffer argument_buffer(const Bytes& arguments, std::int32_t spare = 0)
{
    QelBuffer buffer = engine().vec_new(static_cast<std::int32_t>(arguments.size()) + spare);
    if (!arguments.empty()) std::memcpy(buffer.ptr, arguments.data(), arguments.size());
    return buffer;
}

void call_async(std::int32_t id, std::int64_t port, const Bytes& arguments, std::int32_t data_len,
                std::int32_t spare = 0)
{
    const QelBuffer buffer = argument_buffer(arguments, spare);
    engine().dispatch_async_call(id, port, buffer.ptr, buffer.len, data_len);
}

Bytes call_sync(std::int32_t id, const Bytes& arguments, std::int32_t data_len)
{
    const QelBuffer buffer = argument_buffer(arguments);
    const QelBuffer reply = engine().dispatch_sync_call(id, buffer.ptr, buffer.len, data_len);
    Bytes bytes(reply.ptr, reply.ptr + reply.len);
    engine().free_sync_result(reply.ptr, reply.len);
    return bytes;
}

// The text of a panic reply; fails the test for any other reply.
std::string panic_text(const Bytes& reply)
{
    const auto view = wire::split_reply(reply);
    EXPECT_EQ(view.action, wire::Action::Panic);
    if (view.action != wire::Action::Panic) return {};
    wire::ByteReader in(view.payload);
    return in.read_text();
}

Bytes text_argument(const Bytes& raw_text)
{
    wire::ByteWriter out;
    out.write_i32(static_cast<std::int32_t>(raw_text.size()));
    Bytes bytes = out.take();
    bytes.insert(bytes.end(), raw_text.begin(), raw_text.end());
    return bytes;
}

constexpr std::int32_t kEventStream = 5;
constexpr std::int32_t kInitApp = 7;
constexpr std::int32_t kReadUnit = 8;
constexpr std::int32_t kStart = 11;
constexpr std::int32_t kListUnits = 12;
constexpr std::int32_t kSettingOptions = 4;

class BridgeTest : public testing::Test {
protected:
    void SetUp() override
    {
        Mailbox::instance().m_refuse = false;
        engine().set_post_function(&Mailbox::post);
    }
};

TEST_F(BridgeTest, ExportsExactlyTheBridgeInterface)
{
    const std::string command = "nm -D --defined-only '" + kLibraryPath + "'";
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), &pclose);
    ASSERT_NE(pipe, nullptr);
    std::set<std::string> exported;
    char line[512];
    while (std::fgets(line, sizeof line, pipe.get()) != nullptr) {
        std::string text(line);
        while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
            text.pop_back();
        exported.insert(text.substr(text.rfind(' ') + 1));
    }
    const std::set<std::string> expected{
        "interface_hash",
        "dispatch_async_call",
        "dispatch_sync_call",
        "qel_bridge_set_post_function",
        "qel_bridge_set_runtime_api",
        "qel_bridge_new_shutdown_hook",
        "qel_bridge_vec_new",
        "qel_bridge_vec_resize",
        "qel_bridge_free_sync_result",
    };
    EXPECT_EQ(exported, expected);
}

TEST_F(BridgeTest, InterfaceHashIsTheOneBothSidesAreBuiltWith)
{
    EXPECT_EQ(engine().interface_hash(), wire::kInterfaceHash);
}

TEST_F(BridgeTest, InitAppRepliesSuccessWithoutPayload)
{
    const auto port = fresh_port();
    call_async(kInitApp, port, {}, 0);
    const auto reply = Mailbox::instance().wait(port);
    ASSERT_TRUE(reply);
    EXPECT_TRUE(test::same_bytes(*reply, Bytes{0x00}));
}

TEST_F(BridgeTest, InitAppSwitchesBacktracesOnUnlessTheEnvironmentDecided)
{
    const auto failure_report = [] {
        const auto port = fresh_port();
        call_async(kListUnits, port, {0x00}, 1);
        const auto reply = Mailbox::instance().now(port);
        return reply ? panic_text(*reply) : std::string("(no reply)");
    };
    const auto run_init_app = [] {
        const auto port = fresh_port();
        call_async(kInitApp, port, {}, 0);
        ASSERT_TRUE(Mailbox::instance().wait(port));
    };

    ASSERT_EQ(setenv("QEL_BACKTRACE", "0", 1), 0);
    run_init_app();
    EXPECT_STREQ(std::getenv("QEL_BACKTRACE"), "0");
    EXPECT_EQ(failure_report().find("backtrace"), std::string::npos);

    ASSERT_EQ(unsetenv("QEL_BACKTRACE"), 0);
    run_init_app();
    EXPECT_STREQ(std::getenv("QEL_BACKTRACE"), "1");
    const std::string report = failure_report();
    EXPECT_NE(report.find("decoding failed"), std::string::npos) << report;
    EXPECT_NE(report.find("\n\nbacktrace:\n"), std::string::npos) << report;
}

TEST_F(BridgeTest, DecodingFailuresAnswerWithAPanicBeforeTheDispatcherReturns)
{
    const struct {
        const char* name;
        std::int32_t id;
        Bytes arguments;
        std::int32_t data_len;
    } cases[] = {
        {"list_units with a data length of 1", kListUnits, {0x00}, 1},
        {"text count past the buffer", kReadUnit, {0x03, 0x00, 0x00, 0x00, 0x61, 0x62}, 6},
        {"negative text count", kReadUnit, {0xFF, 0xFF, 0xFF, 0xFF}, 4},
        {"text bytes C3 28", kReadUnit, text_argument({0xC3, 0x28}), 6},
        {"data length shorter than the arguments", kReadUnit, text_argument({'a', 'b'}), 5},
        {"data length past the buffer", kReadUnit, text_argument({'a', 'b'}), 7},
        {"start with a byte behind its bool", kStart, {0x01, 0x07}, 2},
        {"sink that is not a number", kEventStream, text_argument({'1', '2', 'x'}), 7},
        {"empty sink", kEventStream, text_argument({}), 4},
    };
    for (const auto& c : cases) {
        const auto port = fresh_port();
        call_async(c.id, port, c.arguments, c.data_len);
        // Decoding runs on the caller's thread, so its reply is already there.
        const auto reply = Mailbox::instance().now(port);
        ASSERT_TRUE(reply) << c.name;
        EXPECT_NE(panic_text(*reply).find("decoding failed"), std::string::npos) << c.name;
    }
}

TEST_F(BridgeTest, SpareBufferBytesBehindTheArgumentsPlayNoPart)
{
    // init_app has no arguments; eight zero bytes of spare room are fine as
    // long as the data length says 0.
    const auto port = fresh_port();
    call_async(kInitApp, port, {}, 0, 8);
    const auto reply = Mailbox::instance().wait(port);
    ASSERT_TRUE(reply);
    EXPECT_TRUE(test::same_bytes(*reply, Bytes{0x00}));
}

TEST_F(BridgeTest, SinkReadBeforeAFailedConsumptionCheckClosesItsStream)
{
    const auto stream_port = fresh_port();
    const auto reply_port = fresh_port();
    wire::ByteWriter out;
    wire::write_args(out, wire::EventStreamArgs{stream_port});
    Bytes arguments = out.take();
    arguments.push_back(0x00);
    call_async(kEventStream, reply_port, arguments, static_cast<std::int32_t>(arguments.size()));

    const auto end = Mailbox::instance().now(stream_port);
    ASSERT_TRUE(end);
    EXPECT_TRUE(test::same_bytes(*end, Bytes{0x02}));
    const auto reply = Mailbox::instance().now(reply_port);
    ASSERT_TRUE(reply);
    EXPECT_FALSE(panic_text(*reply).empty());
}

TEST_F(BridgeTest, SyncCallWithADataLengthAnswersWithAPanic)
{
    const Bytes reply = call_sync(kSettingOptions, {0x00, 0x00}, 2);
    ASSERT_FALSE(reply.empty());
    EXPECT_EQ(reply[0], 0x03);
    EXPECT_NE(panic_text(reply).find("decoding failed"), std::string::npos);
}

TEST_F(BridgeTest, RepliesOfConcurrentCallsReachTheirOwnPortsInAnyOrder)
{
    std::vector<std::int64_t> ports;
    for (int i = 0; i < 32; ++i) {
        ports.push_back(fresh_port());
        call_async(kInitApp, ports.back(), {}, 0);
    }
    for (const auto port : ports) {
        const auto reply = Mailbox::instance().wait(port);
        ASSERT_TRUE(reply) << port;
        EXPECT_TRUE(test::same_bytes(*reply, Bytes{0x00})) << port;
    }
}

TEST_F(BridgeTest, RefusedRepliesAreReleasedByTheEngine)
{
    auto& box = Mailbox::instance();
    const int refused_before = box.m_refused.load();
    box.m_refuse = true;
    // A decoding failure (refused on the caller's thread) and a success
    // reply (refused on a pool thread); the leak check sees to the rest.
    call_async(kListUnits, fresh_port(), {0x00}, 1);
    call_async(kInitApp, fresh_port(), {}, 0);
    const auto deadline = std::chrono::steady_clock::now() + 2s;
    while (box.m_refused.load() < refused_before + 2 &&
           std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(1ms);
    }
    EXPECT_EQ(box.m_refused.load(), refused_before + 2);
}

TEST_F(BridgeTest, PostingBecomesInertWhenTheLastShutdownHookHasRun)
{
    const QelShutdownHook first = engine().new_shutdown_hook();
    const QelShutdownHook second = engine().new_shutdown_hook();
    const auto delivered = [] {
        const auto port = fresh_port();
        call_async(kListUnits, port, {0x00}, 1);
        return Mailbox::instance().now(port).has_value();
    };
    first();
    EXPECT_TRUE(delivered()) << "one bridge instance is still alive";
    second();
    EXPECT_FALSE(delivered()) << "messages after the last hook are accepted and dropped";
    // A later bridge set-up registers its post function afresh.
    engine().set_post_function(&Mailbox::post);
    EXPECT_TRUE(delivered());
}

TEST_F(BridgeTest, RuntimeApiTableOfAnotherMajorVersionIsRefused)
{
    const QelRuntimeApi current{QEL_RUNTIME_API_MAJOR, QEL_RUNTIME_API_MINOR, &Mailbox::post};
    const QelRuntimeApi newer_minor{QEL_RUNTIME_API_MAJOR, QEL_RUNTIME_API_MINOR + 3,
                                    &Mailbox::post};
    const QelRuntimeApi other_major{QEL_RUNTIME_API_MAJOR + 1, 0, &Mailbox::post};
    EXPECT_EQ(engine().set_runtime_api(&current), 0);
    EXPECT_EQ(engine().set_runtime_api(&newer_minor), 0);
    EXPECT_NE(engine().set_runtime_api(&other_major), 0);
    EXPECT_NE(engine().set_runtime_api(nullptr), 0);
}

TEST_F(BridgeTest, ArgumentBuffersAreZeroFilledAndKeepTheirBytesWhenResized)
{
    QelBuffer buffer = engine().vec_new(4);
    ASSERT_EQ(buffer.len, 4);
    EXPECT_TRUE(test::same_bytes(Bytes(buffer.ptr, buffer.ptr + 4), Bytes{0, 0, 0, 0}));
    std::memcpy(buffer.ptr, "\x01\x02\x03\x04", 4);
    buffer = engine().vec_resize(buffer.ptr, 4, 7);
    ASSERT_EQ(buffer.len, 7);
    EXPECT_TRUE(test::same_bytes(Bytes(buffer.ptr, buffer.ptr + 7), Bytes{1, 2, 3, 4, 0, 0, 0}));
    buffer = engine().vec_resize(buffer.ptr, 7, 2);
    ASSERT_EQ(buffer.len, 2);
    EXPECT_TRUE(test::same_bytes(Bytes(buffer.ptr, buffer.ptr + 2), Bytes{1, 2}));
    // Handing the buffer to a dispatcher is what releases it.
    engine().dispatch_async_call(kListUnits, fresh_port(), buffer.ptr, buffer.len, 2);

    const QelBuffer empty = engine().vec_new(0);
    EXPECT_EQ(empty.ptr, nullptr);
    EXPECT_EQ(empty.len, 0);
}

using BridgeDeathTest = BridgeTest;

TEST_F(BridgeDeathTest, AnUnservedIdStopsTheProcess)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const struct {
        const char* name;
        bool sync;
        std::int32_t id;
    } cases[] = {
        {"async core_version", false, 3}, {"async id 0", false, 0},      {"async id 15", false, 15},
        {"sync init_app", true, 7},       {"sync list_units", true, 12}, {"sync id -1", true, -1},
    };
    for (const auto& c : cases) {
        if (c.sync) {
            EXPECT_DEATH(call_sync(c.id, {}, 0), "does not serve call id") << c.name;
        } else {
            EXPECT_DEATH(call_async(c.id, fresh_port(), {}, 0), "does not serve call id") << c.name;
        }
    }
}

} // namespace
} // namespace qel
