// AppState's write and read flows against a scripted engine: the refusals
// and their texts, the channel-count notes, what a write sends, the pending
// writes and their report as the confirmations arrive, the unsaved-changes
// rule, reading a unit back and recalling a preset.
#include "support/app_state_fixture.h"

#include <gtest/gtest.h>

namespace qel::ui {
namespace {

using testing::sampleSettings;
using testing::unitInfo;
namespace event = wire::event;

using Lines = std::vector<std::string>;

// writeToOne is meant for a single selected unit, because it answers only a unit write. A refused
// write sends no call and comes back already ready, so the EXPECT on readiness also covers
// refusals.
class AppStateWrite : public testing::AppStateFixture {
public:
    // Sends a write and answers it with `problems`; the write's result.
    Lines writeToOne(const Lines& problems = {})
    {
        Future<Lines> written = state->write();
        // Answers only the call this write sent. A refusal leaves unitWrites unchanged, so back()
        // is then an earlier, already answered call, or there is none. The completed-check keeps
        // that earlier call from being answered again.
        if (!engine.unitWrites.empty() && !engine.unitWrites.back().reply.isCompleted())
            engine.unitWrites.back().reply.complete(problems);
        EXPECT_TRUE(written.isReady());
        return written.get();
    }

    // The edited channel list: `count` channels, enabled as given (1-based).
    void editChannels(std::size_t count, const std::vector<std::size_t>& enabled)
    {
        // assign replaces the whole edited list with channels at 216000 kHz and every flag false.
        // The 1-based numbers then switch channels on: count 10 with {1, 9, 10} enables indices 0,
        // 8 and 9. Each number must lie in 1..count.
        state->edit([&](EditedSettings& edited) {
            edited.channels.assign(count, EditedChannel{216000, false, false, false});
            for (const std::size_t number : enabled)
                edited.channels[number - 1].channelEnable = true;
        });
    }
};

// Each case snapshots the pending writes, the write log and the number of calls sent to either
// write entry point. It then checks that the refused write leaves all three as they were.
TEST_F(AppStateWrite, RefusalsSendNothingAndChangeNothing)
{
    struct Case {
        const char* what;
        std::vector<wire::UnitInfo> units;
        // A plain function pointer, filled below by captureless lambdas, which convert to it.
        void (*prepare)(AppStateWrite&);
        Lines lines;
    };
    // In "a write pending" the first writeToOne is accepted with no problems, so A1 stays pending
    // with no confirmation. The write under test is then refused with the still-waiting line.
    const Case cases[] = {
        {"no unit", {}, [](AppStateWrite&) {}, {"No QEL connected."}},
        {"a unit without settings",
         {unitInfo("A1", std::nullopt)},
         [](AppStateWrite&) {},
         {"No QEL connected."}},
        {"a write pending",
         {unitInfo("A1", "Ace")},
         [](AppStateWrite& test) { EXPECT_TRUE(test.writeToOne().empty()); },
         {"Still waiting for the previous write to be confirmed."}},
        {"field errors, in the order they were stored",
         {unitInfo("A1", "Ace")},
         [](AppStateWrite& test) {
             // Encryption is set, then Delay, then Encryption again. The second Encryption message
             // replaces the first in place, so the refusal lists Encryption before Delay, the
             // order in which each label was first stored.
             test.state->setFieldError("Encryption", "must be 6 hex digits");
             test.state->setFieldError("Delay", "must be 0 to 400");
             test.state->setFieldError("Encryption", "must be 6 hex digits (0-9, A-F)");
         },
         {"Fix these fields first:", "Encryption: must be 6 hex digits (0-9, A-F)",
          "Delay: must be 0 to 400"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        startedWith(c.units);
        c.prepare(*this);
        const auto pending = state->pendingWrites();
        const auto log = state->writeLog();
        // Both write paths are counted, so a refusal that reached either of them would show up as
        // a larger sum.
        const std::size_t sent = engine.unitWrites.size() + engine.allWrites.size();
        EXPECT_EQ(writeToOne(), c.lines);
        EXPECT_EQ(engine.unitWrites.size() + engine.allWrites.size(), sent);
        EXPECT_EQ(state->pendingWrites(), pending);
        EXPECT_EQ(state->writeLog(), log);
    }
}

// Warnings name the enabled channels that a unit with fewer channels cannot take, and notes say
// which channels are not written or kept. Take 10 edited channels against 8 on the unit with {1,
// 9, 10} enabled: 9–10 are past the unit, both enabled, so the warning ends "(enabled: 9, 10)" and
// the note has no list. A single extra channel reads "channel 9" rather than a range.
TEST_F(AppStateWrite, ChannelCountNotes)
{
    struct Case {
        const char* what;
        std::vector<wire::UnitInfo> units;
        bool allUnits;
        std::size_t edited;
        std::vector<std::size_t> enabled;
        Lines warnings;
        Lines notes;
    };
    // In the all-units case the notes follow uuid order, so A1 "Small" comes before C3 "Big". B0
    // has no settings and is skipped, and B2 matches the edited count, so it adds nothing.
    const Case cases[] = {
        {"10 edited to 8, channels 9 and 10 enabled",
         {unitInfo("A1", "Stage", 8)},
         false,
         10,
         {1, 9, 10},
         {"Stage has 8 channels: channels 9\u201310 not written (enabled: 9, 10)"},
         {"Stage has 8 channels: channels 9\u201310 not written"}},
        {"10 edited to 8, channels 9 and 10 disabled",
         {unitInfo("A1", "Stage", 8)},
         false,
         10,
         {1, 2, 8},
         {},
         {"Stage has 8 channels: channels 9\u201310 not written"}},
        {"only channel 10 enabled",
         {unitInfo("A1", "Stage", 8)},
         false,
         10,
         {10},
         {"Stage has 8 channels: channels 9\u201310 not written (enabled: 10)"},
         {"Stage has 8 channels: channels 9\u201310 not written"}},
        {"one channel more",
         {unitInfo("A1", "Stage", 8)},
         false,
         9,
         {9},
         {"Stage has 8 channels: channel 9 not written (enabled: 9)"},
         {"Stage has 8 channels: channel 9 not written"}},
        {"more unit channels than edited",
         {unitInfo("A1", "Stage", 10)},
         false,
         8,
         {1},
         {},
         {"Stage has 10 channels: channels 9\u201310 kept as they were"}},
        {"one unit channel more",
         {unitInfo("A1", "Stage", 10)},
         false,
         9,
         {},
         {},
         {"Stage has 10 channels: channel 10 kept as they were"}},
        {"the same count", {unitInfo("A1", "Stage", 10)}, false, 10, {1, 2, 3}, {}, {}},
        {"a unit without a name is named by its uuid",
         {unitInfo("A1", "", 8)},
         false,
         10,
         {},
         {},
         {"A1 has 8 channels: channels 9\u201310 not written"}},
        {"all units, in uuid order, units without settings skipped",
         {unitInfo("C3", "Big", 12), unitInfo("A1", "Small", 8), unitInfo("B0", std::nullopt),
          unitInfo("B2", "Same", 10)},
         true,
         10,
         {10},
         {"Small has 8 channels: channels 9\u201310 not written (enabled: 10)"},
         {"Small has 8 channels: channels 9\u201310 not written",
          "Big has 12 channels: channels 11\u201312 kept as they were"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        startedWith(c.units);
        // The selection is made before the edit, so the notes are measured against every listed
        // unit rather than the first.
        if (c.allUnits) state->select(kAllUnits);
        editChannels(c.edited, c.enabled);
        const ChannelCountNotes notes = state->channelCountNotes();
        EXPECT_EQ(notes.warnings, c.warnings);
        EXPECT_EQ(notes.notes, c.notes);
    }
}

// With no pending name and the charge not edited, the call asks the engine to keep both (keepName,
// keepCharge true). All 10 edited channels are sent, even though the unit has 8.
TEST_F(AppStateWrite, AWriteToOneUnitIsReportedOnceItIsConfirmed)
{
    AppState& app = startedWith({unitInfo("A1", "Stage", 8), unitInfo("B2", "Bee")});
    editChannels(10, {1}); // channels 9 and 10 disabled: a note, no warning
    EXPECT_TRUE(app.channelCountNotes().warnings.empty());

    EXPECT_TRUE(writeToOne().empty());
    ASSERT_EQ(engine.unitWrites.size(), 1u);
    const testing::WriteUnitCall& sent = engine.unitWrites.front();
    EXPECT_EQ(sent.uuid, "A1");
    EXPECT_TRUE(sent.keepName);
    EXPECT_TRUE(sent.keepCharge);
    EXPECT_EQ(sent.settings.unitName, "Stage");
    // The test expects the serial number and maxFreq to be zero in the sent settings, while the
    // edited unit name is carried as it stands.
    EXPECT_EQ(sent.settings.unitSerialNum, 0u);
    EXPECT_EQ(sent.settings.maxFreq, 0u);
    EXPECT_EQ(sent.settings.channels.size(), 10u);
    EXPECT_EQ(app.pendingWrites(), std::set<std::string>{"A1"});
    // The channel note waits in the write log until the report, where it is the first line.
    EXPECT_EQ(app.writeLog(), Lines{"Stage has 8 channels: channels 9\u201310 not written"});
    EXPECT_EQ(notifications, 3); // the edit, the write sent, its answer
    EXPECT_TRUE(reports.empty());

    // Another unit's confirmation and a repeated one change nothing.
    deliver(event::WriteFinished{"B2", true, ""},
            {unitInfo("A1", "Stage", 8), unitInfo("B2", "Bee")});
    // B2 had no write pending, so its confirmation leaves the set holding A1 alone.
    EXPECT_EQ(app.pendingWrites().size(), 1u);
    // The first A1 confirmation ends the write and yields the one report. The repeat finds nothing
    // pending and adds none.
    deliver(event::WriteFinished{"A1", true, ""},
            {unitInfo("A1", "Stage", 8), unitInfo("B2", "Bee")});
    deliver(event::WriteFinished{"A1", true, ""},
            {unitInfo("A1", "Stage", 8), unitInfo("B2", "Bee")});
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0], (WriteReport{{"Stage has 8 channels: channels 9\u201310 not written",
                                        "Stage: saved and confirmed"},
                                       true}));
    EXPECT_TRUE(app.pendingWrites().empty());
    // Making the report empties the write log, so the next write starts with no leftover notes.
    EXPECT_TRUE(app.writeLog().empty());
}

// A pending name and a charge set through setCharge turn keepName and keepCharge false, and both
// values travel in the sent settings.
TEST_F(AppStateWrite, APendingNameIsSentAndClearedOnlyByTheSelectedUnitsConfirmation)
{
    AppState& app = startedWith({unitInfo("A1", "Ace"), unitInfo("B2", "Bee")});
    app.setPendingName("Deuce");
    app.setCharge("DISABLED");
    EXPECT_TRUE(writeToOne().empty());
    const testing::WriteUnitCall& sent = engine.unitWrites.back();
    EXPECT_FALSE(sent.keepName);
    EXPECT_FALSE(sent.keepCharge);
    EXPECT_EQ(sent.settings.unitName, "Deuce");
    EXPECT_EQ(sent.settings.charge, "DISABLED");

    // A write to all units, then a new name for A1 while both are pending:
    // only A1's confirmation clears it.
    deliver(event::WriteFinished{"A1", true, ""}, {unitInfo("A1", "Deuce"), unitInfo("B2", "Bee")});
    // A successful confirmation from the unit that took the new name clears the pending name.
    EXPECT_FALSE(app.pendingName());
    app.select(kAllUnits);
    Future<Lines> all = app.write();
    // An empty list of refusals from the all-units call means the engine accepted the write.
    engine.allWrites.back().reply.complete({});
    EXPECT_TRUE(all.get().empty());
    app.select("A1");
    app.setPendingName("Trey");
    // "Trey" belongs to A1, so B2's confirmation of the all-units write must leave it in place.
    deliver(event::WriteFinished{"B2", true, ""}, {unitInfo("A1", "Deuce"), unitInfo("B2", "Bee")});
    EXPECT_EQ(app.pendingName(), "Trey");
    // Only a successful A1 confirmation clears the name; this failed one keeps "Trey" for the next
    // write.
    deliver(event::WriteFinished{"A1", false, "the unit kept different values for: delayMs"},
            {unitInfo("A1", "Deuce"), unitInfo("B2", "Bee")});
    EXPECT_EQ(app.pendingName(), "Trey"); // a failed write leaves it
}

// For one unit, the engine's problem lines are the write's result unchanged. Nothing becomes
// pending and nothing is logged.
TEST_F(AppStateWrite, AOneUnitRefusalIsReturnedAsTheEngineGaveIt)
{
    AppState& app = startedWith({unitInfo("A1", "Ace")});
    app.setPendingName("bad name");
    const Lines problems{"unit name must be 1-15 characters of A-Z, a-z, 0-9, '-' or '_'",
                         "delay 401 ms is over the 400 ms maximum"};
    EXPECT_EQ(writeToOne(problems), problems);
    EXPECT_TRUE(app.pendingWrites().empty());
    EXPECT_TRUE(app.writeLog().empty());
    EXPECT_EQ(app.edited().unitName, "bad name"); // as sent
}

TEST_F(AppStateWrite, AnEngineFailureEndsTheWriteWithNothingPending)
{
    AppState& app = startedWith({unitInfo("A1", "Ace")});
    Future<Lines> written = app.write();
    // A failed call surfaces through the future's get. The state still clears its pending write,
    // so the next write is not refused.
    engine.unitWrites.back().reply.fail(
        std::make_exception_ptr(std::runtime_error("engine panic")));
    ASSERT_TRUE(written.isReady());
    EXPECT_THROW(written.get(), std::runtime_error);
    EXPECT_TRUE(app.pendingWrites().empty());
    // writePending is false again, the same check that otherwise gates the still-waiting refusal.
    EXPECT_FALSE(app.writePending());
}

// writePending turns true when write() returns, before the engine answers. That is what lets the
// second click below be refused without reaching the engine.
TEST_F(AppStateWrite, AWriteIsPendingFromTheMomentItIsSent)
{
    AppState& app = startedWith({unitInfo("A1", "Ace")});
    Future<Lines> first = app.write();
    EXPECT_TRUE(app.writePending());
    EXPECT_EQ(notifications, 1) << "the page shows the write at once";
    // A second click before the engine answered sends nothing.
    Future<Lines> second = app.write();
    ASSERT_TRUE(second.isReady());
    EXPECT_EQ(second.get(), Lines{"Still waiting for the previous write to be confirmed."});
    EXPECT_EQ(engine.unitWrites.size(), 1u);

    // Refused by the unit: nothing is pending any more.
    engine.unitWrites.back().reply.complete(Lines{"delay: must be 0 to 400"});
    // An answer carrying problems ends the pending state and notifies again: one notification for
    // sending, one for the answer, so 2 in all.
    ASSERT_TRUE(first.isReady());
    EXPECT_EQ(first.get(), Lines{"delay: must be 0 to 400"});
    EXPECT_FALSE(app.writePending());
    EXPECT_EQ(notifications, 2);
}

// For all units the engine answers with entries of uuid, name and problems. Each problem becomes
// one line prefixed with the name, or with the uuid when the name is empty (D4). An entry with
// neither gives a line starting with ": ". All lines follow the "Nothing was written" heading.
TEST_F(AppStateWrite, WhenOneUnitRefusesNothingIsWrittenToAny)
{
    AppState& app =
        startedWith({unitInfo("A1", "Ace"), unitInfo("B2", "Bee"), unitInfo("C3", "Cee")});
    app.select(kAllUnits);
    app.setCharge("DISABLED");
    Future<Lines> written = app.write();
    ASSERT_EQ(engine.allWrites.size(), 1u);
    // The charge was set through setCharge, so it is sent rather than kept.
    EXPECT_FALSE(engine.allWrites[0].keepCharge);
    EXPECT_EQ(engine.allWrites[0].settings.unitSerialNum, 0u);
    engine.allWrites[0].reply.complete({
        {"B2",
         "Bee",
         {"delay 401 ms is over the 400 ms maximum",
          "channel 3: 216027 kHz is not on the 5 kHz step"}},
        {"D4", "", {"unit D4 has not reported its settings yet"}},
        {"", "", {"no unit has reported settings yet"}},
    });
    EXPECT_EQ(written.get(), (Lines{"Nothing was written. These units cannot take the settings:",
                                    "Bee: delay 401 ms is over the 400 ms maximum",
                                    "Bee: channel 3: 216027 kHz is not on the 5 kHz step",
                                    "D4: unit D4 has not reported its settings yet",
                                    ": no unit has reported settings yet"}));
    EXPECT_TRUE(app.pendingWrites().empty());
}

TEST_F(AppStateWrite, AWriteToAllUnitsWaitsForEveryUnitAndReportsInOrderOfArrival)
{
    AppState& app =
        startedWith({unitInfo("A1", "Ace"), unitInfo("B2", "Bee"), unitInfo("C3", "Cee")});
    const std::vector<wire::UnitInfo> listed = {unitInfo("A1", "Ace"), unitInfo("B2", "Bee"),
                                                unitInfo("C3", "Cee")};
    app.select(kAllUnits);
    Future<Lines> written = app.write();
    engine.allWrites.back().reply.complete({});
    EXPECT_TRUE(written.get().empty());
    // Every unit listed when the write was sent is awaited.
    EXPECT_EQ(app.pendingWrites(), (std::set<std::string>{"A1", "B2", "C3"}));

    // C3 confirms first, then A1 leaves and B2 fails. The report keeps this order of arrival and
    // comes only once the last awaited unit has an outcome.
    deliver(event::WriteFinished{"C3", true, ""}, listed);
    // Unplugged with its write pending: named by uuid, though it has a name.
    deliver(event::Disconnected{"A1", "unplugged"}, {listed[1], listed[2]});
    EXPECT_TRUE(reports.empty());
    deliver(event::WriteFinished{"B2", false, "the unit kept different values for: delayMs"},
            {listed[1], listed[2]});
    // The report's ok is false because A1 left and B2 kept different values, though C3 was
    // confirmed.
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0], (WriteReport{{"Cee: saved and confirmed",
                                        "A1: disconnected before the write was confirmed",
                                        "Bee: the unit kept different values for: delayMs"},
                                       false}));
    EXPECT_TRUE(app.writeAllOk());
}

// When the only awaited unit leaves, nothing else is waited for, so the report comes with that one
// disconnection.
TEST_F(AppStateWrite, AnUnpluggedUnitAloneWithAPendingWriteIsReportedAtOnce)
{
    AppState& app = startedWith({unitInfo("A1", "Ace"), unitInfo("B2", "Bee")});
    EXPECT_TRUE(writeToOne().empty());
    deliver(event::Disconnected{"A1", "unplugged"}, {unitInfo("B2", "Bee")});
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0],
              (WriteReport{{"A1: disconnected before the write was confirmed"}, false}));
    EXPECT_TRUE(app.pendingWrites().empty());
}

// The engine may finish a write, or the unit may leave, before the UI has
// the reply of the call that sent it: the outcome is kept for the reply, so
// that the unit never waits for good and every later write is not refused.
TEST_F(AppStateWrite, AnOutcomeThatComesBeforeItsWriteCallsReplyIsKeptForIt)
{
    // Each case emits events while the write call is still unanswered, answers every list request
    // with the units listed after that event, and only then answers the call.
    const std::vector<wire::UnitInfo> both = {unitInfo("A1", "Ace"), unitInfo("B2", "Bee")};
    const std::vector<wire::UnitInfo> without_a1 = {unitInfo("B2", "Bee")};
    struct Case {
        const char* what;
        bool allUnits;
        // Each event with the units listed once it is handled.
        std::vector<std::pair<wire::QelEvent, std::vector<wire::UnitInfo>>> duringCall;
        std::set<std::string> pendingAfterReply;
        Lines report; // once nothing is pending any more
        bool ok;
    };
    // In "gone and back" the reconnection does not undo the earlier disconnection, which stays
    // A1's outcome. In "confirmed, then gone and back" the confirmation came first, so it stands.
    // In the busy case, B2's refusal came during the call and is kept, so only A1 is still pending
    // after the reply.
    const Case cases[] = {
        {"one unit, confirmed",
         false,
         {{event::WriteFinished{"A1", true, ""}, both}},
         {},
         {"Ace: saved and confirmed"},
         true},
        {"one unit, gone and back",
         false,
         {{event::Disconnected{"A1", "unplugged"}, without_a1},
          {event::Connected{"A1", "/dev/ttyA1"}, both}},
         {},
         {"A1: disconnected before the write was confirmed"},
         false},
        {"one unit, confirmed, then gone and back",
         false,
         {{event::WriteFinished{"A1", true, ""}, both},
          {event::Disconnected{"A1", "unplugged"}, without_a1},
          {event::Connected{"A1", "/dev/ttyA1"}, both}},
         {},
         {"Ace: saved and confirmed"},
         true},
        {"all units, one of them refused as busy",
         true,
         {{event::WriteFinished{"B2", false,
                                "a previous write to this unit is still being confirmed"},
           both}},
         {"A1"},
         {"Bee: a previous write to this unit is still being confirmed",
          "Ace: saved and confirmed"},
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        reports.clear();
        AppState& app = startedWith(both);
        if (c.allUnits) app.select(kAllUnits);
        Future<Lines> written = app.write();
        for (const auto& [happened, listed] : c.duringCall) {
            engine.emit(happened);
            engine.answerAllLists(listed);
        }
        // The call answered must match the selection, since a one-unit write and an all-units
        // write go through different engine calls.
        if (c.allUnits) {
            engine.allWrites.back().reply.complete({});
        } else {
            engine.unitWrites.back().reply.complete({});
        }
        ASSERT_TRUE(written.isReady());
        EXPECT_TRUE(written.get().empty());
        EXPECT_EQ(app.pendingWrites(), c.pendingAfterReply);
        // Each unit still pending is confirmed, so that the single report can arrive.
        for (const std::string& uuid : c.pendingAfterReply)
            deliver(event::WriteFinished{uuid, true, ""}, both);
        ASSERT_EQ(reports.size(), 1u);
        EXPECT_EQ(reports[0], (WriteReport{c.report, c.ok}));
        // Nothing is left pending after the report, so a following write would not be refused.
        EXPECT_FALSE(app.writePending());
    }
}

// An accepted write to all units names no unit: the units listed when it was
// sent are awaited, those of them that are still listed at the reply or whose
// outcome came while the call was out. The engine writes every unit it holds
// or none, so no unit it did not write can wait for good: a unit that came
// meanwhile is not awaited, and one that left the list ahead of its
// disconnection may have left before the write.
TEST_F(AppStateWrite, AWriteToAllUnitsAwaitsTheUnitsListedWhenItWasSent)
{
    const wire::UnitInfo ace = unitInfo("A1", "Ace");
    const wire::UnitInfo bee = unitInfo("B2", "Bee");
    const wire::UnitInfo cee = unitInfo("C3", "Cee");
    // Each event with the units listed once it is handled.
    using Events = std::vector<std::pair<wire::QelEvent, std::vector<wire::UnitInfo>>>;
    struct Case {
        const char* what;
        Events duringCall;
        std::set<std::string> pendingAfterReply;
        Events afterReply;
        Lines report;
        bool ok;
    };
    // Case by case: C3 was not listed when the write was sent, so its later confirmation is not
    // awaited and adds no line. B2 unplugged during the call keeps its disconnection as its
    // outcome, even when it comes back and later confirms. B2 dropped from the list at the reply
    // is not awaited, so its later disconnection adds nothing and the report stays ok.
    const Case cases[] = {
        {"a unit plugged in during the call",
         {{event::Connected{"C3", "/dev/ttyC3"}, {ace, bee, cee}}},
         {"A1", "B2"},
         {{event::WriteFinished{"C3", true, ""}, {ace, bee, cee}},
          {event::WriteFinished{"B2", true, ""}, {ace, bee, cee}},
          {event::WriteFinished{"A1", true, ""}, {ace, bee, cee}}},
         {"Bee: saved and confirmed", "Ace: saved and confirmed"},
         true},
        {"a unit unplugged during the call",
         {{event::Disconnected{"B2", "unplugged"}, {ace}}},
         {"A1"},
         {{event::WriteFinished{"A1", true, ""}, {ace}}},
         {"B2: disconnected before the write was confirmed", "Ace: saved and confirmed"},
         false},
        {"a unit unplugged and plugged in again during the call",
         {{event::Disconnected{"B2", "unplugged"}, {ace}},
          {event::Connected{"B2", "/dev/ttyB2"}, {ace, bee}}},
         {"A1"},
         {{event::WriteFinished{"B2", true, ""}, {ace, bee}},
          {event::WriteFinished{"A1", true, ""}, {ace, bee}}},
         {"B2: disconnected before the write was confirmed", "Ace: saved and confirmed"},
         false},
        {"a unit that left the list before its disconnection came",
         {{event::Connected{"C3", "/dev/ttyC3"}, {ace, cee}}},
         {"A1"},
         {{event::Disconnected{"B2", "unplugged"}, {ace, cee}},
          {event::WriteFinished{"A1", true, ""}, {ace, cee}}},
         {"Ace: saved and confirmed"},
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        reports.clear();
        AppState& app = startedWith({ace, bee});
        app.select(kAllUnits);
        Future<Lines> written = app.write();
        for (const auto& [happened, listed] : c.duringCall)
            deliver(happened, listed);
        // The reply settles which units are awaited: those listed when the write was sent that are
        // still listed now, or whose outcome came during the call.
        engine.allWrites.back().reply.complete({});
        ASSERT_TRUE(written.isReady());
        EXPECT_TRUE(written.get().empty());
        EXPECT_EQ(app.pendingWrites(), c.pendingAfterReply);
        for (const auto& [happened, listed] : c.afterReply)
            deliver(happened, listed);
        ASSERT_EQ(reports.size(), 1u);
        EXPECT_EQ(reports[0], (WriteReport{c.report, c.ok}));
        EXPECT_FALSE(app.writePending());
    }
}

// A unit written alone that is unplugged while the call is out ends its write
// as disconnected, with the notes of that write; the next write starts clean.
TEST_F(AppStateWrite, AUnitUnpluggedWhileItsWriteCallIsOutIsReportedDisconnected)
{
    // B2 has 8 channels against the 10 edited, so its write carries a note, and the note goes into
    // the report ahead of the disconnection.
    AppState& app = startedWith({unitInfo("A1", "Ace"), unitInfo("B2", "Bee", 8)});
    app.select("B2");
    Future<Lines> to_gone = app.write();
    // B2 leaves before the call's reply, so at the reply nothing is pending and the report comes
    // at once.
    deliver(event::Disconnected{"B2", ""}, {unitInfo("A1", "Ace")});
    engine.unitWrites.back().reply.complete({});
    EXPECT_TRUE(to_gone.get().empty());
    EXPECT_TRUE(app.pendingWrites().empty());
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0], (WriteReport{{"Bee has 8 channels: channels 9\u201310 not written",
                                        "B2: disconnected before the write was confirmed"},
                                       false}));

    // The next write's report holds only its own confirmation: nothing from B2's write is carried
    // over.
    EXPECT_TRUE(writeToOne().empty());
    deliver(event::WriteFinished{"A1", true, ""}, {unitInfo("A1", "Ace")});
    ASSERT_EQ(reports.size(), 2u);
    EXPECT_EQ(reports[1], (WriteReport{{"Ace: saved and confirmed"}, true}));
}

// One unit: the unit written, not the one selected when the answer came.
TEST_F(AppStateWrite, AWriteToOneUnitAwaitsTheUnitItWasSentTo)
{
    // A1 is the selected unit when write() is called, so the call goes to A1.
    AppState& app = startedWith({unitInfo("A1", "Ace"), unitInfo("C3", "Cee")});
    Future<Lines> to_one = app.write();
    // A change of selection before the reply does not move the awaited unit, which stays A1.
    app.select("C3");
    engine.unitWrites.back().reply.complete({});
    EXPECT_TRUE(to_one.get().empty());
    EXPECT_EQ(app.pendingWrites(), std::set<std::string>{"A1"});
}

TEST_F(AppStateWrite, UnsavedChanges)
{
    struct Case {
        const char* what;
        void (*change)(AppState&);
        bool unsaved;
    };
    // Unsaved is measured against the unit's settings. Channels past the unit's count and the
    // edited unitName do not count. A pending name counts only when it differs from the unit's
    // name. A charge counts only when set through setCharge and different from the unit's, which
    // these cases take to be "ENABLED".
    const Case cases[] = {
        {"nothing", [](AppState&) {}, false},
        {"a setting", [](AppState& app) { app.edit([](EditedSettings& e) { e.delayMs = 5; }); },
         true},
        {"a channel",
         [](AppState& app) {
             app.edit([](EditedSettings& e) { e.channels[0].votingEnable = true; });
         },
         true},
        {"a channel beyond the unit's",
         [](AppState& app) {
             app.edit([](EditedSettings& e) { e.channels.push_back({216000, true, true, true}); });
         },
         false},
        {"the edited unit name",
         [](AppState& app) { app.edit([](EditedSettings& e) { e.unitName = "X"; }); }, false},
        {"a pending name", [](AppState& app) { app.setPendingName("Deuce"); }, true},
        {"the unit's own name as pending name", [](AppState& app) { app.setPendingName("Ace"); },
         false},
        {"the charge set to the unit's", [](AppState& app) { app.setCharge("ENABLED"); }, false},
        {"another charge", [](AppState& app) { app.setCharge("DISABLED"); }, true},
        {"another charge, not marked as edited",
         [](AppState& app) { app.edit([](EditedSettings& e) { e.charge = "DISABLED"; }); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        AppState& app = startedWith({unitInfo("A1", "Ace")});
        c.change(app);
        EXPECT_EQ(app.hasUnsavedChanges(), c.unsaved);
    }
}

// Reading one unit asks the engine to read B2 and resets the edited values to the B2 settings the
// UI already holds. It also drops the pending name and the field errors, raises the generation by
// exactly one and notifies once.
TEST_F(AppStateWrite, ReadingOneUnitAsksItAndResetsToWhatTheUiHolds)
{
    AppState& app = startedWith({unitInfo("A1", "Ace"), unitInfo("B2", "Bee")});
    app.select("B2");
    app.setPendingName("Deuce");
    app.edit([](EditedSettings& e) { e.delayMs = 5; });
    app.setFieldError("Delay", "must be 0 to 400");
    const std::uint64_t generation = app.generation();
    notifications = 0;

    app.read();
    EXPECT_EQ(engine.reads, std::vector<std::string>{"B2"});
    EXPECT_EQ(app.edited(), EditedSettings::fromBridge(sampleSettings("Bee")));
    EXPECT_FALSE(app.pendingName());
    EXPECT_TRUE(app.fieldErrors().empty());
    EXPECT_EQ(app.generation(), generation + 1);
    EXPECT_EQ(notifications, 1);
    EXPECT_FALSE(app.hasUnsavedChanges());
}

// With all units selected, read resets to A1, the first unit with settings (A0 has none), and asks
// no unit.
TEST_F(AppStateWrite, ReadingAllUnitsResetsToTheFirstWithSettingsAndAsksNone)
{
    AppState& app =
        startedWith({unitInfo("A0", std::nullopt), unitInfo("A1", "Ace"), unitInfo("B2", "Bee")});
    app.select(kAllUnits);
    app.edit([](EditedSettings& e) { e.delayMs = 5; });
    app.read();
    EXPECT_TRUE(engine.reads.empty());
    EXPECT_EQ(app.edited(), EditedSettings::fromBridge(sampleSettings("Ace")));
}

// A selected unit without settings gives read nothing to reset to, so it asks no unit and notifies
// no one.
TEST_F(AppStateWrite, ReadingWithoutSettingsDoesNothing)
{
    AppState& app = startedWith({unitInfo("A1", std::nullopt)});
    app.read();
    EXPECT_TRUE(engine.reads.empty());
    EXPECT_EQ(notifications, 0);
}

// A preset replaces the edited values and returns the keys it did not take: here "led", given as
// the number 3. It keeps the pending name, clears the field errors, raises the generation by one
// and ends auto-adoption.
TEST_F(AppStateWrite, APresetReplacesTheEditedValuesAndKeepsThePendingName)
{
    AppState& app = startedWith({unitInfo("A1", "Ace")});
    app.setPendingName("Deuce");
    app.setFieldError("Delay", "must be 0 to 400");
    const std::uint64_t generation = app.generation();
    notifications = 0;
    EXPECT_EQ(app.applyPreset(Json::parse(R"({"delayMs": 250, "led": 3})")), Lines{"led"});
    EXPECT_EQ(app.edited().delayMs, 250);
    EXPECT_EQ(app.pendingName(), "Deuce");
    EXPECT_TRUE(app.fieldErrors().empty());
    EXPECT_EQ(app.generation(), generation + 1);
    EXPECT_FALSE(app.autoAdopt());
    EXPECT_EQ(notifications, 1);
}

} // namespace
} // namespace qel::ui
