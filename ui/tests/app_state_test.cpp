// AppState following the engine: construction, start-up, the events'
// bookkeeping, the unit list refresh and its ordering, the selection and the
// adoption window, the derived values and the setters' notifications. A
// scripted engine answers each call when the test says, and the test moves
// the clock, so every interleaving and every edge of the window is exact.
#include "support/app_state_fixture.h"

#include <gtest/gtest.h>

namespace qel::ui {
namespace {

using namespace std::chrono_literals;
using testing::factoryDefaults;
using testing::sampleSettings;
using testing::unitInfo;
namespace event = wire::event;

class AppStateTest : public testing::AppStateFixture {};

std::vector<std::string> uuidsOf(const std::vector<const wire::UnitInfo*>& units)
{
    std::vector<std::string> uuids;
    for (const wire::UnitInfo* unit : units)
        uuids.push_back(unit->uuid);
    return uuids;
}

TEST_F(AppStateTest, ConstructionAsksForFeaturesThenDefaultsAndStartsFromTheDefaults)
{
    engine.features.rfModeEnabled = false;
    const AppState& app = makeState();
    EXPECT_EQ(engine.calls, (std::vector<std::string>{"build_features", "default_settings"}));
    EXPECT_FALSE(app.rfModeEnabled());
    // The first edited settings offer the RF mode whatever the build says.
    EXPECT_EQ(app.edited(), EditedSettings::fromBridge(factoryDefaults(), true));
    EXPECT_FALSE(app.selection());
    EXPECT_TRUE(app.autoAdopt());
    // With no unit, everything is measured against the factory defaults.
    EXPECT_EQ(app.referenceSettings(), factoryDefaults());
    EXPECT_EQ(app.rangeLow(), 170000u);
    EXPECT_EQ(app.rangeHigh(), 250000u);
    EXPECT_FALSE(app.channelCount());
    EXPECT_EQ(app.displayName(), "");
    EXPECT_EQ(app.effectiveCharge(), "DISABLED");
}

TEST_F(AppStateTest, StartSubscribesListsAndSelectsTheFirstUnitByUuid)
{
    AppState& app = makeState();
    Future<void> started = app.start(true);
    EXPECT_EQ(engine.starts, std::vector<bool>{true});
    EXPECT_EQ(engine.calls, (std::vector<std::string>{"build_features", "default_settings", "start",
                                                      "event_stream", "list_units"}));
    EXPECT_FALSE(started.isReady());
    engine.answerList({unitInfo("B2", "Bee"), unitInfo("A1", "Ace")});
    ASSERT_TRUE(started.isReady());
    started.get();
    EXPECT_EQ(uuidsOf(app.sortedUnits()), (std::vector<std::string>{"A1", "B2"}));
    EXPECT_EQ(app.selection(), "A1");
    EXPECT_EQ(notifications, 1);
}

TEST_F(AppStateTest, UnitsSortByBytesOfTheirUuid)
{
    const AppState& app = startedWith({unitInfo("b", "x"), unitInfo("B", "x"), unitInfo("a1", "x"),
                                       unitInfo("A10", "x"), unitInfo("A2", "x")});
    EXPECT_EQ(uuidsOf(app.sortedUnits()), (std::vector<std::string>{"A10", "A2", "B", "a1", "b"}));
}

TEST_F(AppStateTest, AdoptionWindow)
{
    struct Case {
        const char* what;
        std::chrono::microseconds startAfter;  // since construction
        std::chrono::microseconds listedAfter; // since start
        bool editFirst;
        bool adopted;
    };
    const Case cases[] = {
        {"listed at 9.9 s", 0s, 9900ms, false, true},
        {"listed one microsecond before 10 s", 0s, 9'999'999us, false, true},
        {"listed at 10 s", 0s, 10s, false, false},
        {"the window opens at start, not at construction", 30s, 9900ms, false, true},
        {"an edit before the list", 0s, 1s, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        now = {};
        AppState& app = makeState();
        advance(c.startAfter);
        detach(app.start(false));
        if (c.editFirst) app.edit([](EditedSettings& edited) { edited.delayMs = 33; });
        advance(c.listedAfter);
        const wire::QelSettings unit = sampleSettings("Ace");
        engine.answerList({unitInfo("A1", unit)});
        EXPECT_EQ(app.edited() == EditedSettings::fromBridge(unit), c.adopted);
        EXPECT_EQ(app.generation(), c.adopted ? 1u : 0u);
    }
}

TEST_F(AppStateTest, AUnitWithoutSettingsIsAdoptedWhenItsSettingsArriveInTheWindow)
{
    AppState& app = startedWith({unitInfo("A1", std::nullopt)});
    EXPECT_TRUE(app.autoAdopt());
    advance(5s);
    deliver(event::Settings{"A1", sampleSettings("Ace")}, {unitInfo("A1", "Ace")});
    EXPECT_EQ(app.edited().unitName, "Ace");
    EXPECT_FALSE(app.autoAdopt());
    // Once only: a later report changes the unit, not the edited settings.
    deliver(event::Settings{"A1", sampleSettings("Later")}, {unitInfo("A1", "Later")});
    EXPECT_EQ(app.edited().unitName, "Ace");
}

TEST_F(AppStateTest, EventsWhileAListIsOutAskForOneMoreListAfterIt)
{
    const AppState& app = startedWith({unitInfo("A1", "Ace"), unitInfo("B2", "Bee")});
    engine.emit(event::OpenProblems{{"/dev/ttyUSB3: Permission denied"}});
    engine.emit(event::Connected{"C3", "/dev/ttyC3"});
    engine.emit(event::Settings{"A1", sampleSettings("Ace", 8)});
    ASSERT_EQ(engine.lists.size(), 1u);
    // Each event's own bookkeeping happened at once.
    EXPECT_EQ(app.openProblems(), std::vector<std::string>{"/dev/ttyUSB3: Permission denied"});
    EXPECT_EQ(notifications, 1);

    // The list out may predate the later events: one more follows it.
    engine.answerList({unitInfo("A1", "Ace"), unitInfo("B2", "Bee")});
    ASSERT_EQ(engine.lists.size(), 1u);
    EXPECT_EQ(notifications, 1) << "a list that changes nothing notifies nobody";
    engine.answerList({unitInfo("A1", "Ace"), unitInfo("C3", "Cee")});
    EXPECT_TRUE(engine.lists.empty());
    EXPECT_EQ(uuidsOf(app.sortedUnits()), (std::vector<std::string>{"A1", "C3"}));
    EXPECT_EQ(notifications, 2);
}

TEST_F(AppStateTest, AListAskedForBeforeAUnitLeftNeverBringsItBack)
{
    const AppState& app = startedWith({unitInfo("A1", "Ace"), unitInfo("B2", "Bee")});
    engine.emit(event::Settings{"B2", sampleSettings("Bee", 8)});
    engine.emit(event::Disconnected{"B2", "unplugged"});
    ASSERT_EQ(engine.lists.size(), 1u);
    // The unit leaves the page at once.
    EXPECT_EQ(uuidsOf(app.sortedUnits()), std::vector<std::string>{"A1"});
    EXPECT_EQ(notifications, 1);
    // The report's list, taken while B2 was still there, is dropped, and
    // another is asked for.
    engine.answerList({unitInfo("A1", "Ace"), unitInfo("B2", "Bee")});
    EXPECT_EQ(uuidsOf(app.sortedUnits()), std::vector<std::string>{"A1"});
    ASSERT_EQ(engine.lists.size(), 1u);
    engine.answerList({unitInfo("A1", "Ace")});
    EXPECT_EQ(uuidsOf(app.sortedUnits()), std::vector<std::string>{"A1"});
    EXPECT_EQ(notifications, 1);
}

TEST_F(AppStateTest, EventsDuringStartUpAreHandledLikeAnyOther)
{
    AppState& app = makeState();
    Future<void> started = app.start(false);
    engine.emit(event::Connected{"B2", "/dev/ttyB2"});
    ASSERT_EQ(engine.lists.size(), 1u);
    // Start-up ends with its own list; the event's follows.
    engine.answerList({unitInfo("A1", "Ace")});
    ASSERT_TRUE(started.isReady());
    EXPECT_EQ(app.units().size(), 1u);
    engine.answerList({unitInfo("A1", "Ace"), unitInfo("B2", "Bee")});
    EXPECT_EQ(app.units().size(), 2u);
    EXPECT_EQ(app.selection(), "A1");
}

TEST_F(AppStateTest, AFailedRefreshKeepsTheListAndReportsTheFailure)
{
    const AppState& app = startedWith({unitInfo("A1", "Ace"), unitInfo("B2", "Bee")});
    engine.emit(event::Disconnected{"B2", "unplugged"});
    Completer<std::vector<wire::UnitInfo>> reply = engine.lists.front();
    engine.lists.pop_front();
    reply.fail(std::make_exception_ptr(std::runtime_error("list_units went wrong")));
    // Only the event's own step happened: the unit left the map at once.
    EXPECT_EQ(uuidsOf(app.sortedUnits()), std::vector<std::string>{"A1"});
    EXPECT_EQ(notifications, 1);
    EXPECT_EQ(uncaught, std::vector<std::string>{"list_units went wrong"});
    // The next event asks again.
    engine.emit(event::Connected{"B2", "/dev/ttyB2"});
    EXPECT_EQ(engine.lists.size(), 1u);
}

// An idle unit reports every few seconds what the page already shows; that
// must cost no list_units call and no refresh of the page.
TEST_F(AppStateTest, OnlyEventsThatCanChangeTheListAskForIt)
{
    wire::QelSettings changed = sampleSettings("Ace");
    changed.delayMs = 123;
    wire::UnitInfo with_version = unitInfo("A1", "Ace");
    with_version.version = "QEL 9.99";
    struct Case {
        const char* what;
        wire::QelEvent event;
        bool asks;
    };
    const Case cases[] = {
        {"a report equal to the listed settings", event::Settings{"A1", sampleSettings("Ace")},
         false},
        {"a report that differs", event::Settings{"A1", changed}, true},
        {"a report of a unit not listed", event::Settings{"Z9", sampleSettings("Ace")}, true},
        {"a text line of a unit not listed", event::Version{"Z9", "QEL 9.99"}, true},
        {"a unit that announces itself", event::Connected{"A1", "/dev/ttyA1"}, true},
        {"a finished write", event::WriteFinished{"A1", true, ""}, false},
        {"a unit that leaves", event::Disconnected{"Z9", "unplugged"}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        startedWith({with_version});
        engine.emit(c.event);
        EXPECT_EQ(engine.lists.size(), c.asks ? 1u : 0u);
        EXPECT_EQ(notifications, 0);
        engine.answerAllLists({with_version});
    }
    // While a list is out it may predate the event: even an equal report
    // asks for one more.
    startedWith({with_version});
    engine.emit(event::Connected{"B2", "/dev/ttyB2"});
    engine.emit(event::Settings{"A1", sampleSettings("Ace")});
    engine.answerList({with_version});
    EXPECT_EQ(engine.lists.size(), 1u);
}

// A text line changes nothing in the list but the unit's last line, so a
// flood of them costs no list_units call; a line that comes while a list is
// out is newer than that list's answer.
TEST_F(AppStateTest, ATextLineOfAListedUnitIsTakenInPlace)
{
    wire::UnitInfo with_version = unitInfo("A1", "Ace");
    with_version.version = "QEL 9.99";
    const AppState& app = startedWith({with_version});
    engine.emit(event::Version{"A1", "QEL 9.99"});
    EXPECT_EQ(notifications, 0);
    engine.emit(event::Version{"A1", "FLOOD"});
    EXPECT_EQ(app.units().at("A1").version, "FLOOD");
    EXPECT_EQ(notifications, 1);
    EXPECT_TRUE(engine.lists.empty());

    engine.emit(event::Connected{"B2", "/dev/ttyB2"});
    engine.emit(event::Version{"A1", "QEL 9.98"});
    engine.answerList({with_version, unitInfo("B2", "Bee")});
    EXPECT_EQ(app.units().at("A1").version, "QEL 9.98");
    EXPECT_EQ(app.units().size(), 2u);
    EXPECT_TRUE(engine.lists.empty());
}

// The engine tells how many of a flooding unit's lines it dropped as a line
// of the unit. That count is no version: the version stays where it is (a
// list answered later holds the real one too, so it would flip back and
// forth), and the counts add up beside it until the unit leaves.
TEST_F(AppStateTest, TheCountOfDroppedLinesAddsUpBesideTheVersion)
{
    wire::UnitInfo with_version = unitInfo("A1", "Ace");
    with_version.version = "QEL 9.99";
    const AppState& app = startedWith({with_version});
    const struct {
        const char* line;
        const char* version;
        std::uint64_t dropped;
    } lines[] = {
        {"250000 text lines dropped", "QEL 9.99", 250000},
        {"1 text line dropped", "QEL 9.99", 250001},
        // Lines of the unit's own that only look alike.
        {"01 text lines dropped", "01 text lines dropped", 250001},
        {"2 text lines dropped!", "2 text lines dropped!", 250001},
        {"1 text lines dropped", "1 text lines dropped", 250001},
    };
    for (const auto& line : lines) {
        SCOPED_TRACE(line.line);
        engine.emit(event::Version{"A1", line.line});
        EXPECT_EQ(app.units().at("A1").version, line.version);
        EXPECT_EQ(app.droppedLines("A1"), line.dropped);
    }
    EXPECT_TRUE(engine.lists.empty());

    deliver(event::Disconnected{"A1", "unplugged"}, {});
    deliver(event::Connected{"A1", "/dev/ttyA1"}, {with_version});
    EXPECT_EQ(app.droppedLines("A1"), 0u);
}

TEST_F(AppStateTest, SelectionFallsBackWhenUnitsGo)
{
    AppState& app =
        startedWith({unitInfo("A1", "Ace"), unitInfo("B2", "Bee"), unitInfo("C3", "Cee")});

    // A vanished unit falls back to the first unit and drops the pending name.
    app.select("B2");
    app.setPendingName("Renamed");
    deliver(event::Disconnected{"B2", ""}, {unitInfo("A1", "Ace"), unitInfo("C3", "Cee")});
    EXPECT_EQ(app.selection(), "A1");
    EXPECT_FALSE(app.pendingName());

    // "*" stays while two units remain and falls back when one is left.
    app.select(kAllUnits);
    EXPECT_TRUE(app.allSelected());
    deliver(event::Disconnected{"A1", ""}, {unitInfo("C3", "Cee")});
    EXPECT_EQ(app.selection(), "C3");

    // No unit: no selection, and never "*" by itself.
    deliver(event::Disconnected{"C3", ""}, {});
    EXPECT_FALSE(app.selection());
    EXPECT_EQ(app.referenceSettings(), factoryDefaults());
}

TEST_F(AppStateTest, AllUnitsAreMeasuredAgainstTheRangeEveryUnitCanTake)
{
    wire::QelSettings narrow_low = sampleSettings("Low", 8);
    narrow_low.minFreq = 200000;
    narrow_low.maxFreq = 240000;
    wire::QelSettings narrow_high = sampleSettings("High", 10);
    narrow_high.minFreq = 180000;
    narrow_high.maxFreq = 220000;
    AppState& app = startedWith(
        {unitInfo("A0", std::nullopt), unitInfo("A1", narrow_low), unitInfo("B2", narrow_high)});
    EXPECT_EQ(app.selection(), "A0"); // the first unit, though it has no settings yet
    EXPECT_EQ(app.rangeLow(), 170000u);
    EXPECT_FALSE(app.channelCount());

    app.select("B2");
    EXPECT_EQ(app.rangeLow(), 180000u);
    EXPECT_EQ(app.rangeHigh(), 220000u);
    EXPECT_EQ(app.channelCount(), 10u);

    app.select(kAllUnits);
    EXPECT_EQ(app.currentUnit()->uuid, "A1"); // the first with settings
    EXPECT_EQ(uuidsOf(app.selectedUnits()), (std::vector<std::string>{"A0", "A1", "B2"}));
    EXPECT_EQ(app.rangeLow(), 200000u);
    EXPECT_EQ(app.rangeHigh(), 220000u);
    EXPECT_EQ(app.channelCount(), 8u);
    EXPECT_EQ(app.referenceSettings(), narrow_low);
}

TEST_F(AppStateTest, UnitLabelIsTheReportedNameElseTheUuid)
{
    const AppState& app =
        startedWith({unitInfo("A1", "Ace"), unitInfo("B2", ""), unitInfo("C3", std::nullopt)});
    EXPECT_EQ(app.unitLabel("A1"), "Ace");
    EXPECT_EQ(app.unitLabel("B2"), "B2");
    EXPECT_EQ(app.unitLabel("C3"), "C3");
    EXPECT_EQ(app.unitLabel("gone"), "gone");
}

TEST_F(AppStateTest, SettersNotifyOnlyWhenTheRuleSays)
{
    AppState& app = startedWith({unitInfo("A1", "Ace"), unitInfo("B2", "Bee")});

    app.select("A1");
    EXPECT_EQ(notifications, 0);
    app.setPendingName("Ace"); // the unit's own name: nothing pending
    EXPECT_FALSE(app.pendingName());
    EXPECT_EQ(notifications, 1);
    app.setPendingName("Deuce");
    EXPECT_EQ(app.pendingName(), "Deuce");
    EXPECT_EQ(app.displayName(), "Deuce");
    app.select("B2");
    EXPECT_FALSE(app.pendingName());
    EXPECT_EQ(app.displayName(), "Bee");
    EXPECT_EQ(notifications, 3);

    app.setCharge("DISABLED");
    EXPECT_TRUE(app.edited().chargeEdited);
    EXPECT_EQ(app.effectiveCharge(), "DISABLED");
    EXPECT_EQ(notifications, 4);
}

TEST_F(AppStateTest, FieldErrorsNotifyOnChangeAndKeepTheirOrder)
{
    AppState& app = makeState();
    struct Step {
        const char* label;
        std::optional<std::string> message;
        bool notifies;
    };
    const Step steps[] = {
        {"Delay", std::nullopt, false},       {"Delay", "must be 0 to 400", true},
        {"Encryption", "6 hex digits", true}, {"Delay", "must be 0 to 400", false},
        {"Delay", "must be 1 to 400", true},  {"Encryption", std::nullopt, true},
        {"Encryption", std::nullopt, false},  {"Encryption", "again", true},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(std::string(step.label) + " " + step.message.value_or("(none)"));
        const int before = notifications;
        app.setFieldError(step.label, step.message);
        EXPECT_EQ(notifications - before, step.notifies ? 1 : 0);
    }
    // A changed message keeps its place; a removed one comes back last.
    EXPECT_EQ(app.fieldErrors(),
              (AppState::FieldErrors{{"Delay", "must be 1 to 400"}, {"Encryption", "again"}}));
    EXPECT_TRUE(app.autoAdopt());
}

} // namespace
} // namespace qel::ui
