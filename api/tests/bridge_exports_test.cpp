// The engine library as the UI sees it: loaded by name with dlopen, its
// exports bound by name, a post function that collects (port, bytes), and
// calls made through the two dispatchers (qel_engine_harness.h). Only behaviour that holds whatever
// the call bodies do is checked here: decoding, panic replies, init_app,
// posting and the process-wide bridge state. AddressSanitizer's leak check
// proves that argument buffers and refused messages are released.
#include "byte_compare.h"
#include "qel_bridge.h"
#include "qel_engine_harness.h"
#include "wire/byte_reader.h"
#include "wire/byte_writer.h"
#include "wire/call_args.h"
#include "wire/interface_hash.h"
#include "wire/reply.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <set>
#include <string>

namespace qel {
namespace {

using test::Bytes;
using namespace std::chrono_literals;

using harness::engine;
using harness::fresh_port;
using harness::kLibraryPath;
using harness::Mailbox;

void call_async(std::int32_t id, std::int64_t port, const Bytes& arguments, std::int32_t data_len,
                std::int32_t spare = 0)
{
    harness::dispatch_async(id, port, arguments, data_len, spare);
}

Bytes call_sync(std::int32_t id, const Bytes& arguments, std::int32_t data_len)
{
    return harness::dispatch_sync(id, arguments, data_len);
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
        Mailbox::instance().refuse_all(false);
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

// The switch is read once, when the library is loaded, so each case runs in
// a process of its own (started afresh with the environment of the case),
// which loads the library anew; its exit code says whether a failure carried
// a backtrace (1) or not (0), 2 for no reply at all, 3 when the engine wrote
// the environment.
int backtrace_in_this_process()
{
    const char* before = std::getenv("QEL_BACKTRACE");
    const std::string setting = before != nullptr ? before : "(unset)";
    const auto init = fresh_port();
    call_async(kInitApp, init, {}, 0);
    if (!Mailbox::instance().wait(init)) return 2;
    const auto port = fresh_port();
    call_async(kListUnits, port, {0x00}, 1);
    const auto reply = Mailbox::instance().now(port);
    if (!reply) return 2;
    const std::string report = panic_text(*reply);
    const char* after = std::getenv("QEL_BACKTRACE");
    if (setting != (after != nullptr ? after : "(unset)")) return 3;
    // At least the throwing frame itself, not merely the hook's own frames.
    return report.find("decoding failed") != std::string::npos &&
                   report.find("\n\nbacktrace:\n  0: ") != std::string::npos
               ? 1
               : 0;
}

TEST_F(BridgeTest, BacktracesAreOnUnlessTheEnvironmentSaysNoAndTheEnvironmentIsNotWritten)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const struct {
        const char* setting;
        int exit_code;
    } cases[] = {{nullptr, 1}, {"1", 1}, {"full", 1}, {"0", 0}, {"", 0}};
    for (const auto& c : cases) {
        if (c.setting == nullptr) {
            unsetenv("QEL_BACKTRACE");
        } else {
            setenv("QEL_BACKTRACE", c.setting, 1);
        }
        EXPECT_EXIT(std::_Exit(backtrace_in_this_process()), testing::ExitedWithCode(c.exit_code),
                    "")
            << (c.setting != nullptr ? c.setting : "(unset)");
    }
    unsetenv("QEL_BACKTRACE");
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

TEST_F(BridgeTest, ArgumentsAreReadFromTheDataAloneNeverFromTheSpareBytes)
{
    // A text of two bytes of which only the first lies inside the data
    // length; the second, in the spare room, is not valid UTF-8 after the
    // first. Had the reader looked past the data length it would complain
    // about the text; it must run out of data instead.
    const auto port = fresh_port();
    call_async(kReadUnit, port, text_argument({0xC3, 0x28}), 5);
    const auto reply = Mailbox::instance().now(port);
    ASSERT_TRUE(reply);
    const std::string text = panic_text(*reply);
    EXPECT_NE(text.find("needs 6 bytes but the data has 5 left"), std::string::npos) << text;
    EXPECT_EQ(text.find("UTF-8"), std::string::npos) << text;
}

TEST_F(BridgeTest, ABufferOfLengthZeroIsNotReleased)
{
    // An empty buffer of the UI's own may carry any non-null pointer; the
    // engine must not hand it to its allocator.
    static std::uint8_t not_from_the_engine[1];
    const auto port = fresh_port();
    engine().dispatch_async_call(kInitApp, port, not_from_the_engine, 0, 0);
    const auto reply = Mailbox::instance().wait(port);
    ASSERT_TRUE(reply);
    EXPECT_TRUE(test::same_bytes(*reply, Bytes{0x00}));

    const QelBuffer options =
        engine().dispatch_sync_call(kSettingOptions, not_from_the_engine, 0, 0);
    ASSERT_GT(options.len, 0);
    EXPECT_EQ(options.ptr[0], 0x00);
    engine().free_sync_result(options.ptr, options.len);
    engine().free_sync_result(not_from_the_engine, 0);
    const QelBuffer grown = engine().vec_resize(not_from_the_engine, 0, 3);
    ASSERT_EQ(grown.len, 3);
    engine().dispatch_async_call(kInitApp, fresh_port(), grown.ptr, grown.len, 0);
}

// Not a BridgeTest: its set-up would load the library for good first.
TEST(BridgeLibrary, StaysLoadedAfterItsLastClose)
{
    // Its detached threads run its code until the process ends, so closing
    // the last handle must not unmap it. A process of its own, which has not
    // loaded it before.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            void* handle = dlopen(kLibraryPath.c_str(), RTLD_NOW | RTLD_LOCAL);
            if (handle == nullptr) std::_Exit(2);
            dlclose(handle);
            std::_Exit(dlopen(kLibraryPath.c_str(), RTLD_NOW | RTLD_NOLOAD) != nullptr ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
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
    const int refused_before = box.refused_in_all();
    box.refuse_all(true);
    // A decoding failure (refused on the caller's thread) and a success
    // reply (refused on a pool thread); the leak check sees to the rest.
    call_async(kListUnits, fresh_port(), {0x00}, 1);
    call_async(kInitApp, fresh_port(), {}, 0);
    EXPECT_TRUE(box.wait_refused(refused_before + 2, 2000ms));
    box.refuse_all(false);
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
