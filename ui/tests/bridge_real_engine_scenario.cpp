// The UI's binding to the real libqel_engine.so of this build, in simulation,
// on a GLib main loop without a display: EngineBridge::init, every call, the
// two simulated units' events on the stream, a write answered by
// writeFinished, and async calls in flight together.
//
// The engine starts once per process and never stops, so the tests of this
// program are the ordered steps of one scenario (ctest runs it whole). Read
// the first failure first. A write takes about a second and a half to be
// confirmed by a simulated unit.
#include "engine/engine_bridge.h"
#include "engine/simulate_requested.h"
#include "support/event_recorder.h"
#include "support/main_loop_wait.h"
#include "support/real_engine.h"

#include <gtest/gtest.h>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace qel::ui {
namespace {

using namespace test;
namespace event = wire::event;

// The stream that the scenario listens to from start on.
std::unique_ptr<EventRecorder> g_events;

EngineBridge& engine()
{
    return EngineBridge::instance();
}

template <typename T>
EngineError errorOf(Future<T>&& future)
{
    try {
        await(future);
    } catch (const EngineError& error) {
        return error;
    }
    throw std::runtime_error("the call did not fail");
}

wire::QelSettings listedSettings(const std::string& uuid)
{
    for (const wire::UnitInfo& unit : await(engine().list_units())) {
        if (unit.uuid == uuid && unit.settings) return *unit.settings;
    }
    throw std::runtime_error(uuid + " is not listed with settings");
}

// ---- Binding ----

TEST(BridgeRealEngine, InitBindsTheEngineOnceAndASecondInitChangesNothing)
{
    initRealEngine();
    ASSERT_TRUE(engine().isInitialised());
    try {
        await(EngineBridge::init());
        ADD_FAILURE() << "a second init succeeded";
    } catch (const EngineError& error) {
        EXPECT_EQ(error.kind(), EngineErrorKind::AlreadyInitialised);
    }
    EXPECT_EQ(engine().core_version(), "0.1.0");
}

// ---- Calls before start ----

TEST(BridgeRealEngine, SyncCallsAnswerBeforeStart)
{
    EXPECT_FALSE(engine().build_features().rfModeEnabled);
    const wire::SettingOptions options = engine().setting_options();
    EXPECT_FALSE(options.led.empty());
    EXPECT_FALSE(options.buttons.empty());
    const wire::QelSettings defaults = engine().default_settings();
    ASSERT_FALSE(defaults.channels.empty());
    EXPECT_EQ(defaults.channels.front(), (wire::QelChannel{216025, false, false, true}));
}

TEST(BridgeRealEngine, AUnitCallBeforeStartFailsWithTheEnginesText)
{
    const EngineError error = errorOf(engine().write_unit("SIM0001", {}, true, true));
    EXPECT_EQ(error.kind(), EngineErrorKind::CallPanicked);
    EXPECT_EQ(std::string(error.what())
                  .rfind("write_unit failed in the engine: start() must be "
                         "called first",
                         0),
              0u)
        << error.what();
}

// ---- Start and the event stream ----

TEST(BridgeRealEngine, TheSimulatedUnitsAnnounceThemselvesOnTheStreamInOrder)
{
    setenv("QEL_SIMULATE", "1", 1);
    await(engine().start(simulateRequested()));
    g_events = std::make_unique<EventRecorder>(engine().event_stream());

    // Each unit: connected, then its first settings report, then its banner.
    std::map<std::string, std::vector<std::size_t>> kinds;
    const auto announced = [&] {
        kinds.clear();
        for (const wire::QelEvent& e : g_events->events()) {
            std::visit(
                [&](const auto& v) {
                    if constexpr (!std::is_same_v<std::decay_t<decltype(v)>, event::OpenProblems>)
                        kinds[v.uuid].push_back(e.index());
                },
                e);
        }
        return kinds["SIM0001"].size() >= 3 && kinds["SIM0002"].size() >= 3;
    };
    ASSERT_TRUE(runUntil(announced));
    const std::vector<std::size_t> in_order{0, 2, 3};
    for (const std::string uuid : {"SIM0001", "SIM0002"}) {
        SCOPED_TRACE(uuid);
        EXPECT_EQ(std::vector(kinds[uuid].begin(), kinds[uuid].begin() + 3), in_order);
        EXPECT_EQ(g_events->take<event::Connected>(ofUnit<event::Connected>(uuid))->port,
                  "simulator");
    }
    EXPECT_EQ(kinds.size(), 2u) << "only the two simulated units exist";
}

TEST(BridgeRealEngine, ListUnitsGivesTheUnitsWithTheSettingsTheyReported)
{
    const std::vector<wire::UnitInfo> units = await(engine().list_units());
    ASSERT_EQ(units.size(), 2u);
    EXPECT_EQ(units[0].uuid, "SIM0001");
    EXPECT_EQ(units[1].uuid, "SIM0002");
    for (const wire::UnitInfo& unit : units) {
        SCOPED_TRACE(unit.uuid);
        ASSERT_TRUE(unit.settings.has_value());
        EXPECT_FALSE(unit.settingsJson.empty());
        const auto reported = g_events->take<event::Settings>(ofUnit<event::Settings>(unit.uuid));
        ASSERT_TRUE(reported.has_value());
        EXPECT_EQ(reported->settings, *unit.settings);
    }
}

TEST(BridgeRealEngine, TwoAsyncCallsInFlightEachCompleteOnTheirOwnPort)
{
    // Sent back to back; the engine may answer in either order.
    Future<std::vector<wire::UnitInfo>> listed = engine().list_units();
    Future<void> read = engine().read_unit("SIM0002");
    ASSERT_TRUE(runUntil([&] { return listed.isReady() && read.isReady(); }));
    EXPECT_EQ(listed.get().size(), 2u);
    read.get();
    EXPECT_TRUE(g_events->take<event::Settings>(ofUnit<event::Settings>("SIM0002")).has_value())
        << "the read made the unit report again";
}

TEST(BridgeRealEngine, AWriteIsAcceptedAndThenAnsweredByWriteFinished)
{
    wire::QelSettings settings = listedSettings("SIM0001");
    settings.led = settings.led == "DIM" ? "ON" : "DIM";
    EXPECT_EQ(await(engine().write_unit("SIM0001", settings, true, true)),
              std::vector<std::string>{});
    const auto finished =
        g_events->take<event::WriteFinished>(ofUnit<event::WriteFinished>("SIM0001"));
    ASSERT_TRUE(finished.has_value());
    EXPECT_TRUE(finished->ok) << finished->message;
    // The confirming report's own settings event follows the write's end;
    // once it has come, the list holds the new value.
    const auto reported = g_events->take<event::Settings>([&](const event::Settings& e) {
        return e.uuid == "SIM0001" && e.settings.led == settings.led;
    });
    ASSERT_TRUE(reported.has_value());
    EXPECT_EQ(listedSettings("SIM0001").led, settings.led);
}

TEST(BridgeRealEngine, AWriteToAllUnitsReportsTheRefusedOnes)
{
    // 216990 kHz suits SIM0001 but lies outside SIM0002's range: nobody is
    // written, and SIM0002 is named.
    wire::QelSettings settings = listedSettings("SIM0001");
    settings.channels[0].frequency = 216990;
    const std::vector<wire::UnitWriteResult> refused =
        await(engine().write_all_units(settings, true));
    ASSERT_EQ(refused.size(), 1u);
    EXPECT_EQ(refused[0].uuid, "SIM0002");
    EXPECT_EQ(refused[0].unitName, "SIM-1002");
    EXPECT_EQ(refused[0].problems.size(), 1u);
}

TEST(BridgeRealEngine, AUnitAddedThroughTheTestSupportAnnouncesItself)
{
    await(addSimulatedUnit({"SIM0003", 1003, 200000, 210000, 4}));
    const auto connected = g_events->take<event::Connected>(ofUnit<event::Connected>("SIM0003"));
    ASSERT_TRUE(connected.has_value());
    await(removeSimulatedUnit("SIM0003"));
    EXPECT_TRUE(
        g_events->take<event::Disconnected>(ofUnit<event::Disconnected>("SIM0003")).has_value());
    EXPECT_EQ(g_events->error(), nullptr);
    EXPECT_FALSE(g_events->ended());
}

} // namespace
} // namespace qel::ui
