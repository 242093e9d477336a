// AppState over the real libqel_engine.so of this build, in simulation, on a
// GLib main loop without a display: the whole path from start-up to a
// confirmed write, as the page will drive it. The two simulated units are
// "SIM0001" (named "SIM-1001") and "SIM0002" ("SIM-1002").
//
// The engine starts once per process and never stops, so the tests of this
// program are the ordered steps of one scenario (ctest runs it whole). Read
// the first failure first. A simulated unit confirms a write in about a
// second and a half.
#include "engine/engine_bridge.h"
#include "engine/simulate_requested.h"
#include "model/app_state.h"
#include "support/main_loop_wait.h"
#include "support/real_engine.h"

#include <gtest/gtest.h>
#include <memory>
#include <set>

namespace qel::ui {
namespace {

using namespace test;

std::unique_ptr<AppState> g_state;
std::vector<WriteReport> g_reports;
Subscription g_reporting;

AppState& app()
{
    return *g_state;
}

const wire::QelSettings& listedSettings(const std::string& uuid)
{
    return *app().units().at(uuid).settings;
}

bool bothListedWithSettings()
{
    return app().units().size() == 2 && app().units().begin()->second.settings &&
           app().units().rbegin()->second.settings;
}

// Every pending write ended and its report arrived.
bool reported(std::size_t count)
{
    return g_reports.size() >= count && app().pendingWrites().empty();
}

TEST(AppStateRealEngine, StartListsBothUnitsAndAdoptsTheChosenOne)
{
    setenv("QEL_SIMULATE", "1", 1);
    initRealEngine();
    g_state = std::make_unique<AppState>(EngineBridge::instance());
    g_reporting = app().writeReports().listen([](const WriteReport& r) { g_reports.push_back(r); });
    await(app().start(simulateRequested()));
    ASSERT_TRUE(runUntil(bothListedWithSettings));
    // The first unit listed is chosen: SIM0001 as a rule, SIM0002 when it
    // answered first on a loaded machine. (The choice among units listed
    // together is AppStateTest's.) Listed within the adoption window, the
    // chosen unit's settings are edited.
    ASSERT_TRUE(app().selection());
    const std::string chosen = *app().selection();
    EXPECT_EQ(app().edited(),
              EditedSettings::fromBridge(listedSettings(chosen), app().rfModeEnabled()));
    EXPECT_FALSE(app().hasUnsavedChanges());
    EXPECT_EQ(app().displayName(), listedSettings(chosen).unitName);

    // The tests below start from SIM0001 with its own settings.
    app().select("SIM0001");
    app().read();
    EXPECT_EQ(app().displayName(), "SIM-1001");
    EXPECT_FALSE(app().hasUnsavedChanges());
}

TEST(AppStateRealEngine, AWriteToOneUnitIsConfirmedThroughTheEventsAndReportedOnce)
{
    const std::string led = listedSettings("SIM0001").led == "DIM" ? "ON" : "DIM";
    app().edit([&](EditedSettings& edited) { edited.led = led; });
    EXPECT_TRUE(app().hasUnsavedChanges());
    EXPECT_EQ(await(app().write()), std::vector<std::string>{});
    EXPECT_EQ(app().pendingWrites(), std::set<std::string>{"SIM0001"});

    ASSERT_TRUE(runUntil([] { return reported(1); }));
    EXPECT_EQ(g_reports[0], (WriteReport{{"SIM-1001: saved and confirmed"}, true}));
    // The unit's new report reaches the list; nothing more is reported.
    ASSERT_TRUE(runUntil([&] { return listedSettings("SIM0001").led == led; }));
    runPending();
    EXPECT_EQ(g_reports.size(), 1u);
    EXPECT_FALSE(app().hasUnsavedChanges());
}

TEST(AppStateRealEngine, AWriteToAllUnitsWaitsForEachConfirmation)
{
    app().select(kAllUnits);
    const std::int64_t delay = listedSettings("SIM0001").delayMs == 250 ? 200 : 250;
    app().edit([&](EditedSettings& edited) { edited.delayMs = delay; });
    EXPECT_EQ(await(app().write()), std::vector<std::string>{});
    EXPECT_EQ(app().pendingWrites(), (std::set<std::string>{"SIM0001", "SIM0002"}));

    ASSERT_TRUE(runUntil([] { return reported(2); }));
    ASSERT_EQ(g_reports.size(), 2u);
    const WriteReport& report = g_reports[1];
    EXPECT_TRUE(report.ok);
    // SIM0002 has 8 channels: the note of the write comes first, then one
    // confirmation per unit in the order they arrived.
    ASSERT_EQ(report.lines.size(), 3u);
    EXPECT_EQ(report.lines[0], "SIM-1002 has 8 channels: channels 9\u201310 not written");
    EXPECT_EQ(
        std::set<std::string>(report.lines.begin() + 1, report.lines.end()),
        (std::set<std::string>{"SIM-1001: saved and confirmed", "SIM-1002: saved and confirmed"}));
}

TEST(AppStateRealEngine, AWriteThatOneUnitRefusesSendsNothing)
{
    // 216990 kHz suits SIM0001 but lies outside SIM0002's range.
    app().edit([](EditedSettings& edited) { edited.channels[0].frequency = 216990; });
    const std::vector<std::string> lines = await(app().write());
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], "Nothing was written. These units cannot take the settings:");
    EXPECT_EQ(lines[1].rfind("SIM-1002: channel 1: 216990 kHz is outside", 0), 0u) << lines[1];
    EXPECT_TRUE(app().pendingWrites().empty());
}

TEST(AppStateRealEngine, ReadingOneUnitResetsToItsSettings)
{
    app().select("SIM0002");
    app().read();
    EXPECT_EQ(app().edited(),
              EditedSettings::fromBridge(listedSettings("SIM0002"), app().rfModeEnabled()));
    EXPECT_FALSE(app().hasUnsavedChanges());
    // The unit reports again; the list follows and nothing else changes.
    runPending();
    EXPECT_EQ(app().selection(), "SIM0002");
}

} // namespace
} // namespace qel::ui
