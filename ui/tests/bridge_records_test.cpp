// The records as the UI holds them: hash codes that agree with value
// equality, and the text form of QelEvent. Records are values here, so lists
// compare and hash by content.
#include "support/sample_settings.h"
#include "wire/event_text.h"
#include "wire/record_hash.h"

#include <gtest/gtest.h>
#include <string>
#include <unordered_set>

namespace qel::wire {
namespace {

// A unit record whose two channels differ in every field.
QelSettings twoChannels()
{
    QelSettings s = ui::testing::sampleSettings("SIM-1001", 2);
    s.channels[1] = {216800, true, true, false};
    return s;
}

// Only one direction of the hash contract is checked here: equal records must give equal hashes,
// while unequal records may still collide without breaking anything.
template <typename Record>
void expectEqualWithEqualHash(const Record& a, const Record& b)
{
    EXPECT_EQ(a, b);
    // The std::hash specialisations come from wire/record_hash.h, so any record type used here
    // without one fails to compile rather than fail at run time.
    EXPECT_EQ(std::hash<Record>{}(a), std::hash<Record>{}(b));
}

// Each pair is built twice from the same literals, so the check holds only if equality and hashing
// look at the contents and not at where the strings and vectors are stored.
TEST(RecordHash, EqualRecordsHashEqualAndListsCountByContent)
{
    // Separately built copies: equal by value, whatever their storage.
    expectEqualWithEqualHash(twoChannels(), twoChannels());
    expectEqualWithEqualHash(UnitInfo{"SIM0001", "simulator", "QEL 1.2", twoChannels(), "{}"},
                             UnitInfo{"SIM0001", "simulator", "QEL 1.2", twoChannels(), "{}"});
    expectEqualWithEqualHash(UnitWriteResult{"SIM0002", "SIM-1002", {"a", "b"}},
                             UnitWriteResult{"SIM0002", "SIM-1002", {"a", "b"}});
    SettingOptions options;
    options.led = {"ON", "OFF"};
    // A copy of a SettingOptions whose led list is filled in must compare and hash equal to the
    // source, so the list contents take part in both.
    expectEqualWithEqualHash(options, SettingOptions(options));
    expectEqualWithEqualHash(BuildFeatures{true}, BuildFeatures{true});
    // The record is wrapped in the QelEvent variant, so the variant's own hash is exercised as
    // well as that of OpenProblems.
    expectEqualWithEqualHash(QelEvent{event::OpenProblems{{"/dev/ttyUSB0: Permission denied"}}},
                             QelEvent{event::OpenProblems{{"/dev/ttyUSB0: Permission denied"}}});
}

TEST(RecordHash, DifferentRecordsCanBeToldApartInASet)
{
    // Each variant of the base record changes exactly one thing: the name, one channel's frequency
    // (216800 to 216825), or the number of channels.
    QelSettings renamed = twoChannels();
    renamed.unitName = "SIM-1002";
    QelSettings moved = twoChannels();
    moved.channels[1].frequency = 216825;
    QelSettings fewer = twoChannels();
    fewer.channels.pop_back();
    // If equality or hashing ignored any of those differences, two entries would merge and the set
    // would hold fewer than four.
    const std::unordered_set<QelSettings> settings{twoChannels(), renamed, moved, fewer};
    EXPECT_EQ(settings.size(), 4u);

    // Same field texts in another variant, or in swapped fields, are other
    // events; absent and empty are not the same either.
    const std::unordered_set<QelEvent> events{event::Connected{"SIM0001", "simulator"},
                                              event::Disconnected{"SIM0001", "simulator"},
                                              event::Connected{"simulator", "SIM0001"},
                                              event::OpenProblems{{}},
                                              event::OpenProblems{{""}},
                                              event::WriteFinished{"SIM0001", true, ""},
                                              event::WriteFinished{"SIM0001", false, ""}};
    // All seven stay distinct only if the hash and equality take in which alternative is held, the
    // order of the fields, and an empty problem list versus a list holding one empty string.
    EXPECT_EQ(events.size(), 7u);
    // The third field, absent (nullopt) in one record and an empty string in the other, is the
    // only difference, so the two must not merge.
    const std::unordered_set<UnitInfo> units{UnitInfo{"SIM0001", "simulator", std::nullopt, {}, ""},
                                             UnitInfo{"SIM0001", "simulator", "", {}, ""}};
    EXPECT_EQ(units.size(), 2u);
}

TEST(EventText, EachVariantPrintsItsFields)
{
    QelSettings one_channel;
    one_channel.unitName = "A";
    one_channel.channels = {{216025, false, false, true}};
    // Each case pairs an event with the exact text that to_string must produce for it.
    const struct {
        QelEvent event;
        std::string text;
    } cases[] = {
        {event::Connected{"SIM0001", "simulator"},
         "QelEvent.connected(uuid: SIM0001, port: simulator)"},
        {event::Disconnected{"SIM0002", "read failed: broken pipe (BrokenPipe)"},
         "QelEvent.disconnected(uuid: SIM0002, reason: read failed: broken pipe (BrokenPipe))"},
        {event::Version{"SIM0001", "QEL 1.2"}, "QelEvent.version(uuid: SIM0001, text: QEL 1.2)"},
        {event::WriteFinished{"SIM0001", true, ""},
         "QelEvent.writeFinished(uuid: SIM0001, ok: true, message: )"},
        {event::WriteFinished{"SIM0001", false, "timed out"},
         "QelEvent.writeFinished(uuid: SIM0001, ok: false, message: timed out)"},
        {event::OpenProblems{{}}, "QelEvent.openProblems(problems: [])"},
        {event::OpenProblems{{"/dev/ttyUSB0: Permission denied", "/dev/ttyUSB1: busy"}},
         "QelEvent.openProblems(problems: [/dev/ttyUSB0: Permission denied, /dev/ttyUSB1: "
         "busy])"},
        {event::Settings{"SIM0001", one_channel},
         "QelEvent.settings(uuid: SIM0001, settings: QelSettings(unitName: A, unitSerialNum: 0, "
         "voicePromptsEnable: , bootAnnounce: false, delayMs: 0, hphMode: , led: , charge: , "
         "squelch: , abButton: , starButton: , rfMode: , compander: , batteryType: , "
         "encryption: , audioEq: , gainBoost: false, minFreq: 0, maxFreq: 0, channels: "
         "[QelChannel(frequency: 216025, delayEnable: false, votingEnable: false, "
         "channelEnable: true)]))"},
    };
    // The settings case shows that every QelSettings field is printed, with unset fields shown as
    // empty text, false or 0.
    for (const auto& c : cases)
        EXPECT_EQ(to_string(c.event), c.text);
}

} // namespace
} // namespace qel::wire
