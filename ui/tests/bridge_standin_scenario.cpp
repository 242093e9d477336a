// EngineBridge start-up and the calls' encoding and decoding, against the
// stand-in engine libraries (bridge_standin.h), which record the calls as the
// engine sees them and count every buffer and message that crosses.
//
// The bridge is set up once per process, so the tests of this program are
// the ordered steps of one run (ctest runs it whole): before init; failed
// inits (no library, another interface, a missing export), which leave the
// bridge unset; the successful init; then the calls. Read the first failure
// first: a failed step may make later ones fail too.
#include "bridge_standin.h"
#include "engine/engine_bridge.h"
#include "support/event_recorder.h"
#include "support/main_loop_wait.h"
#include "wire/byte_writer.h"
#include "wire/call_args.h"
#include "wire/interface_hash.h"
#include "wire/reply.h"

#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace qel::ui {
namespace {

namespace fs = std::filesystem;
using namespace test;
using wire::CallId;
using Bytes = std::vector<std::uint8_t>;

// Each variant's library sits in a folder of its own under this one, as
// <folder>/<variant>/libqel_engine.so.
const std::string kStandIns = QEL_STANDIN_DIR;

// StandIn opens with RTLD_NOLOAD, so this path must name the very file the bridge loaded; for
// example, libraryIn("good") gives kStandIns + "/good/libqel_engine.so".
std::string libraryIn(const std::string& variant)
{
    return kStandIns + "/" + variant + "/libqel_engine.so";
}

// One instance for the whole process, shared by every test, which is why the tests below depend on
// running in order.
EngineBridge& bridge()
{
    return EngineBridge::instance();
}

// The error that `call` throws, or that the future it returns fails with.
EngineError errorOf(const std::function<void()>& call)
{
    // Only an EngineError is caught and returned; any other exception propagates and fails the
    // test as it is.
    try {
        call();
    } catch (const EngineError& error) {
        return error;
    }
    // A call that succeeds is a failed expectation, reported as an exception rather than a default
    // error.
    throw std::runtime_error("the call did not fail");
}

template <typename T>
EngineError errorOf(Future<T>&& future)
{
    // await rethrows the future's failure; the future is captured by reference, which holds
    // because the lambda runs before errorOf returns.
    return errorOf([&] { await(future); });
}

// EngineBridge::init with QEL_ENGINE_DIR set to `directory`; its failure.
EngineError failedInit(const std::string& directory)
{
    // Overwrite is on, so each failed init sees this folder; the successful init later sets its
    // own.
    setenv(kEngineDirVariable, directory.c_str(), 1);
    // init may throw or return a failing future; the Future overload handles both, since building
    // the future happens inside the call.
    return errorOf(EngineBridge::init());
}

bool contains(const std::string& text, const std::string& part)
{
    return text.find(part) != std::string::npos;
}

template <typename Args>
Bytes encode(const Args& args)
{
    wire::ByteWriter out;
    wire::write_args(out, args);
    return out.take();
}

Bytes bytes(std::initializer_list<std::uint8_t> list)
{
    return Bytes(list);
}

// A reply made of one action byte followed by a text; the cases use 1 for an error result and 3
// for a panic.
Bytes textReply(std::uint8_t action, const std::string& text)
{
    wire::ByteWriter out;
    out.write_u8(action);
    out.write_text(text);
    return out.take();
}

// ---- Before init ----

TEST(BridgeStandIn, EveryCallRefusesBeforeInitAndSendsNothing)
{
    // Sync calls are made directly; async ones are awaited, so a refusal that arrives through the
    // future is caught as well.
    const struct {
        const char* call;
        std::function<void()> make;
    } calls[] = {
        {"build_features", [] { bridge().build_features(); }},
        {"core_version", [] { bridge().core_version(); }},
        {"setting_options", [] { bridge().setting_options(); }},
        {"default_settings", [] { bridge().default_settings(); }},
        {"event_stream", [] { (void)bridge().event_stream(); }},
        {"init_app", [] { await(bridge().init_app()); }},
        {"read_unit", [] { await(bridge().read_unit("SIM0001")); }},
        {"start", [] { await(bridge().start(true)); }},
        {"list_units", [] { await(bridge().list_units()); }},
        {"write_all_units", [] { await(bridge().write_all_units({}, true)); }},
        {"write_unit", [] { await(bridge().write_unit("SIM0001", {}, true, true)); }},
    };
    for (const auto& c : calls) {
        SCOPED_TRACE(c.call);
        const EngineError error = errorOf(c.make);
        EXPECT_EQ(error.kind(), EngineErrorKind::NotInitialised);
        // The message names the call, e.g. "read_unit was called before".
        EXPECT_TRUE(contains(error.what(), std::string(c.call) + " was called before"))
            << error.what();
        EXPECT_TRUE(error.saysWhatToCheck());
    }
    // The async calls fail at once: their futures are ready before any loop.
    Future<std::vector<wire::UnitInfo>> listed = bridge().list_units();
    ASSERT_TRUE(listed.isReady());
    EXPECT_THROW(listed.get(), EngineError);
    // No refused call may have half-set the bridge.
    EXPECT_FALSE(bridge().isInitialised());
}

// ---- Failed start-ups: the bridge stays unset ----

TEST(BridgeStandIn, NoLibraryAnywhereStopsInitWithTheLoadersError)
{
    // No file in the folder, none the loader can find by name (the stand-ins
    // loaded by path have no soname to match).
    const fs::path empty =
        fs::temp_directory_path() / ("qel-no-engine-" + std::to_string(getpid()));
    // The pid keeps concurrent runs from sharing the folder.
    fs::create_directories(empty);
    const EngineError error = failedInit(empty.string());
    // Removed before the checks, so a failed expectation leaves nothing behind; the error already
    // holds its text.
    fs::remove_all(empty);
    EXPECT_EQ(error.kind(), EngineErrorKind::LibraryNotLoaded);
    // Both attempts must be reported: the file in the folder, and the load by bare name, whose
    // text is the dynamic loader's own.
    EXPECT_TRUE(contains(error.what(), (empty / "libqel_engine.so").string() + " does not exist"))
        << error.what();
    EXPECT_TRUE(contains(error.what(), "libqel_engine.so: cannot open shared object file"))
        << error.what();
    EXPECT_FALSE(bridge().isInitialised());
}

TEST(BridgeStandIn, AnEngineOfAnotherInterfaceIsRefusedBeforeAnyOtherCall)
{
    const EngineError error = failedInit(kStandIns + "/mismatch");
    EXPECT_EQ(error.kind(), EngineErrorKind::InterfaceMismatch);
    const std::int32_t engine_hash =
        static_cast<std::int32_t>(static_cast<std::uint32_t>(wire::kInterfaceHash) + 1);
    EXPECT_TRUE(contains(error.what(), "the UI's interface hash is " +
                                           std::to_string(wire::kInterfaceHash) +
                                           ", the engine's is " + std::to_string(engine_hash)))
        << error.what();
    // StandIn only succeeds if the refused library is still loaded; a log of just "interface_hash"
    // shows the check came before any other export was touched.
    EXPECT_EQ(StandIn(libraryIn("mismatch")).callLog(), "interface_hash");
    EXPECT_FALSE(bridge().isInitialised());
}

TEST(BridgeStandIn, AMissingExportStopsInitNamingItAndTheLibrary)
{
    // Given with a trailing slash, yet the message must use libraryIn's single-slash path.
    const EngineError error = failedInit(kStandIns + "/no_runtime_api/");
    EXPECT_EQ(error.kind(), EngineErrorKind::MissingEntryPoint);
    EXPECT_TRUE(contains(error.what(),
                         "\"qel_bridge_set_runtime_api\" (" + libraryIn("no_runtime_api") + ")"))
        << error.what();
    EXPECT_FALSE(bridge().isInitialised());
}

// ---- Start-up ----

TEST(BridgeStandIn, InitCallsTheEngineInOrder)
{
    setenv(kEngineDirVariable, (kStandIns + "/good").c_str(), 1);
    await(EngineBridge::init());
    EXPECT_TRUE(bridge().isInitialised());
    // The hash is checked first, the post function and runtime API are set before the shutdown
    // hook, and only then does init make its async call 7.
    EXPECT_EQ(StandIn(libraryIn("good")).callLog(),
              "interface_hash, qel_bridge_set_post_function, qel_bridge_set_runtime_api, "
              "qel_bridge_new_shutdown_hook, dispatch_async_call(7)");
}

TEST(BridgeStandIn, ASecondInitIsRefusedAndTheBridgeKeepsWorking)
{
    const StandIn engine(libraryIn("good"));
    // Cleared so that the log holds only what this test causes.
    engine.clearCallLog();
    const EngineError error = errorOf(EngineBridge::init());
    EXPECT_EQ(error.kind(), EngineErrorKind::AlreadyInitialised);
    EXPECT_EQ(engine.callLog(), "") << "nothing reached the engine";
    EXPECT_EQ(bridge().core_version(), "stand-in");
    EXPECT_EQ(await(bridge().list_units()), std::vector<wire::UnitInfo>{});
}

// ---- Sync calls ----

TEST(BridgeStandIn, SyncCallsDecodeTheirResultsAndHandBackTheBuffer)
{
    const StandIn engine(libraryIn("good"));
    EXPECT_TRUE(bridge().build_features().rfModeEnabled);
    EXPECT_EQ(bridge().setting_options().led, (std::vector<std::string>{"ON", "OFF"}));
    EXPECT_EQ(bridge().default_settings().channels,
              (std::vector<wire::QelChannel>{{216025, false, false, true}}));
    // Zero means each result buffer went back through qel_bridge_free_sync_result after decoding.
    EXPECT_EQ(engine.outstandingSyncResults(), 0);
}

TEST(BridgeStandIn, SyncRepliesFollowTheActionByteRuleAndAreHandedBackWhenUnreadable)
{
    const StandIn engine(libraryIn("good"));
    const struct {
        const char* name;
        Bytes reply;
        EngineErrorKind kind;
        const char* text;
        // Whether the error adds advice on what to check, beyond the engine's own text.
        bool saysWhatToCheck; // false: only the engine's text, the UI adds advice
    } cases[] = {
        {"error without an error value", bytes({1, 0, 0, 0, 0}),
         EngineErrorKind::ErrorWithoutDecoder, "declares no error value", true},
        {"panic", textReply(3, "boom at frame 3"), EngineErrorKind::CallPanicked,
         "core_version failed in the engine: boom at frame 3", false},
        {"end of stream", bytes({2}), EngineErrorKind::UnknownAction, "action byte 2,", true},
        {"unknown action", bytes({9, 0}), EngineErrorKind::UnknownAction, "action byte 9,", true},
        {"empty", {}, EngineErrorKind::MalformedReply, "the reply is empty", true},
        {"text that is not UTF-8", bytes({0, 2, 0, 0, 0, 0xC3, 0x28}),
         EngineErrorKind::MalformedReply, "is not valid UTF-8", true},
        {"text cut short", bytes({0, 5, 0, 0, 0, 'a'}), EngineErrorKind::MalformedReply,
         "could not be read", true},
        {"panic whose text is cut short", bytes({3, 9, 0, 0, 0}), EngineErrorKind::MalformedReply,
         "could not be read", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A scripted reply is used once, so each case scripts its own and the next core_version
        // call falls back to the default.
        engine.scriptSyncReply(static_cast<std::int32_t>(CallId::CoreVersion), c.reply);
        const EngineError error = errorOf([] { bridge().core_version(); });
        EXPECT_EQ(error.kind(), c.kind);
        EXPECT_TRUE(contains(error.what(), c.text)) << error.what();
        EXPECT_EQ(error.saysWhatToCheck(), c.saysWhatToCheck);
        // Checked after every case: even an unreadable reply's buffer must be handed back.
        EXPECT_EQ(engine.outstandingSyncResults(), 0);
    }
}

// ---- Async calls ----

TEST(BridgeStandIn, AsyncCallsSendTheirArgumentsInWireOrderInTheEnginesBuffers)
{
    const StandIn engine(libraryIn("good"));
    wire::QelSettings settings;
    settings.unitName = "NAME";
    settings.delayMs = 120;
    settings.encryption = "00A1FF";
    settings.channels = {{216025, true, false, true}};

    EXPECT_EQ(await(bridge().write_unit("SIM0001", settings, true, false)),
              std::vector<std::string>{});
    // lastArguments is keyed by call id (14 for write_unit here) and holds only the data bytes,
    // not the whole buffer.
    EXPECT_EQ(engine.lastArguments(14),
              encode(wire::WriteUnitArgs{"SIM0001", settings, true, false}));

    EXPECT_EQ(await(bridge().write_all_units(settings, true)),
              std::vector<wire::UnitWriteResult>{});
    EXPECT_EQ(engine.lastArguments(13), encode(wire::WriteAllUnitsArgs{settings, true}));

    await(bridge().read_unit("SIM0002"));
    EXPECT_EQ(engine.lastArguments(8), encode(wire::ReadUnitArgs{"SIM0002"}));
    await(bridge().start(true));
    // A single bool argument is written as one byte, 1 for true.
    EXPECT_EQ(engine.lastArguments(11), bytes({1}));

    // Every argument buffer must have come from qel_bridge_vec_new or vec_resize, so the engine
    // can free it.
    EXPECT_EQ(engine.foreignArgumentBuffers(), 0);
}

TEST(BridgeStandIn, AnAsyncReplyThatIsNotASuccessFailsTheCallsFuture)
{
    const StandIn engine(libraryIn("good"));
    // Call 12 is list_units; action 3 makes it a panic, whose text the bridge prefixes with the
    // call's name.
    engine.scriptAsyncReply(12, textReply(3, "start() must be called first"));
    const EngineError panic = errorOf(bridge().list_units());
    EXPECT_EQ(panic.kind(), EngineErrorKind::CallPanicked);
    EXPECT_STREQ(panic.what(), "list_units failed in the engine: start() must be called first");

    // A success reply cut short, which must fail the future rather than decode to an empty result.
    engine.scriptAsyncReply(14, bytes({0, 1, 0, 0, 0}));
    EXPECT_EQ(errorOf(bridge().write_unit("SIM0001", {}, true, true)).kind(),
              EngineErrorKind::MalformedReply);
}

// ---- The event stream ----

Bytes eventMessage(const wire::QelEvent& event)
{
    return wire::event_message(event);
}

// Two distinct events, so receiving kAfter would show delivery went on past the failing message.
const wire::QelEvent kFirst = wire::event::Connected{"SIM0001", "simulator"};
const wire::QelEvent kAfter = wire::event::Connected{"SIM0002", "simulator"};

TEST(BridgeStandIn, AnythingThatDecodesToAnErrorEndsTheStreamAndNothingAfterIsDelivered)
{
    const StandIn engine(libraryIn("good"));
    const struct {
        const char* name;
        Bytes message;
        EngineErrorKind kind;
        const char* text;
        bool saysWhatToCheck;
    } cases[] = {
        {"event tag 6", bytes({0, 6, 0, 0, 0}), EngineErrorKind::MalformedReply,
         "unknown event tag 6", true},
        {"error result", textReply(1, "the units map is gone"), EngineErrorKind::StreamFailed,
         "the units map is gone", false},
        {"panic", textReply(3, "forwarder failed"), EngineErrorKind::CallPanicked,
         "event_stream failed in the engine: forwarder failed", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        engine.scriptStream(eventMessage(kFirst));
        engine.scriptStream(c.message);
        engine.scriptStream(eventMessage(kAfter));
        engine.scriptStream(wire::end_of_stream_message());
        EventRecorder recorder(bridge().event_stream());
        // runUntil pumps the main loop until the recorder sees the stream end.
        ASSERT_TRUE(runUntil([&] { return recorder.ended(); }));
        // The bad message ends the stream, so kAfter and the end-of-stream message behind it are
        // dropped.
        EXPECT_EQ(recorder.events(), std::vector<wire::QelEvent>{kFirst});
        ASSERT_NE(recorder.error(), nullptr);
        try {
            std::rethrow_exception(recorder.error());
        } catch (const EngineError& error) {
            EXPECT_EQ(error.kind(), c.kind);
            EXPECT_TRUE(contains(error.what(), c.text)) << error.what();
            EXPECT_EQ(error.saysWhatToCheck(), c.saysWhatToCheck);
        }
        // Lets queued releases run before the messages are counted.
        runPending();
        EXPECT_EQ(engine.unreleasedMessages(), 0) << "undelivered messages are released too";
        EXPECT_FALSE(engine.postToStream(eventMessage(kAfter))) << "the port is closed";
    }
}

TEST(BridgeStandIn, TheEndOfStreamEndsTheStreamAndCancellingClosesItsPort)
{
    const StandIn engine(libraryIn("good"));
    engine.scriptStream(eventMessage(kFirst));
    engine.scriptStream(wire::end_of_stream_message());
    // With an end-of-stream message scripted, the stream ends without an error.
    EventRecorder ended(bridge().event_stream());
    ASSERT_TRUE(runUntil([&] { return ended.ended(); }));
    EXPECT_EQ(ended.events(), std::vector<wire::QelEvent>{kFirst});
    EXPECT_EQ(ended.error(), nullptr);
    EXPECT_FALSE(engine.postToStream(eventMessage(kAfter)));

    engine.scriptStream(eventMessage(kFirst));
    // No end message this time, so the stream stays open until it is cancelled.
    EventRecorder cancelled(bridge().event_stream());
    // take waits for the scripted Connected event to be delivered.
    ASSERT_TRUE(cancelled.take<wire::event::Connected>().has_value());
    EXPECT_TRUE(engine.postToStream(eventMessage(kAfter))) << "open while listened to";
    cancelled.cancel();
    EXPECT_FALSE(engine.postToStream(eventMessage(kAfter)));
    runPending();
    // The kAfter posted while open was queued but not yet delivered, and cancel drops it.
    EXPECT_EQ(cancelled.events(), std::vector<wire::QelEvent>{kFirst})
        << "a message queued before the cancel is not delivered after it";
}

// ---- Ownership over the whole run ----

TEST(BridgeStandIn, EveryMessageWasReleasedExactlyOnce)
{
    // Finishes releases queued by earlier tests before the totals are read.
    runPending();
    const StandIn engine(libraryIn("good"));
    EXPECT_EQ(engine.unreleasedMessages(), 0);
    EXPECT_EQ(engine.wrongReleases(), 0);
    EXPECT_EQ(engine.outstandingSyncResults(), 0);
    EXPECT_EQ(engine.foreignArgumentBuffers(), 0);
}

} // namespace
} // namespace qel::ui
