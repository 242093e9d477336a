// Tests of the write merge and of validation against a unit. One sane unit (a
// known range, ten channels, an acceptable name) and an edit of it are the
// fixture; each test changes what it is about.
#include "settings/write_validation.h"
#include "settings_fixture.h"

#include <gtest/gtest.h>
#include <string>
#include <type_traits>
#include <vector>

namespace qel {
namespace {

// Frequencies 192000 to 201000 kHz in 1000 kHz steps lie in the unit's range and on the 5 kHz
// step, numbers run 1 to 10 and the name uses only allowed characters, so a merge built on this
// unit passes validation unless a test changes something.
Settings sane_unit()
{
    Settings unit;
    unit.unitName = "UNIT-1";
    unit.unitSerialNum = 1234;
    unit.structVer = 2;
    unit.charge = ChargeLabel::Slow;
    unit.rfMode = RfModeLabel::FmAnalog;
    unit.minFreq = 192000;
    unit.maxFreq = 229975;
    unit.curPresetIndex = 1;
    unit.hpCompressor = 2;
    unit.reserved51 = 3;
    unit.reserved60 = 4;
    // Only the first channel's last flag is true, while every edited channel has all three true,
    // so a kept unit channel is told apart from a taken one.
    for (std::uint8_t i = 0; i < 10; ++i) {
        unit.channels.push_back(
            {192000u + 1000u * i, static_cast<std::uint8_t>(i + 1), false, false, i == 0});
    }
    return unit;
}

// What a user might send: the sample with every editable field differing
// from the unit's, the fields the user never edits set to values the unit
// must not receive, and ten channels of its own.
Settings edited()
{
    // The sample's name "Stage-Left_7" passes the name check and differs from "UNIT-1", so the
    // merge tests can see which one was taken.
    Settings given = testing_fixture::sample_settings();
    given.charge = ChargeLabel::Fast;
    // A range of 1 to 999999 would let any channel pass; the merge must keep the unit's range
    // instead.
    given.minFreq = 1;
    given.maxFreq = 999999;
    given.channels.clear();
    for (std::uint8_t i = 0; i < 10; ++i)
        given.channels.push_back({216000u + 5u * i, 42, true, true, true});
    return given;
}

// Turns problems into their texts so a failing EXPECT_EQ prints readable lines rather than
// objects.
std::vector<std::string> messages(const std::vector<SettingsProblem>& problems)
{
    std::vector<std::string> texts;
    for (const SettingsProblem& problem : problems)
        texts.push_back(problem.message());
    return texts;
}

TEST(MergeForWrite, TakesOrKeepsNameAndChargeByTheFlags)
{
    struct Case {
        bool keep_name;
        bool keep_charge;
        const char* name;
        ChargeLabel charge;
    };
    // keep_name chooses the unit's "UNIT-1" over the edit's name and keep_charge chooses the
    // unit's Slow over Fast; each flag acts alone.
    const Case cases[] = {
        {false, false, "Stage-Left_7", ChargeLabel::Fast},
        {true, false, "UNIT-1", ChargeLabel::Fast},
        {false, true, "Stage-Left_7", ChargeLabel::Slow},
        {true, true, "UNIT-1", ChargeLabel::Slow},
    };
    for (const Case& c : cases) {
        const Settings merged = merge_for_write(edited(), sane_unit(), c.keep_name, c.keep_charge);
        EXPECT_EQ(merged.unitName, c.name) << c.keep_name << c.keep_charge;
        EXPECT_EQ(merged.charge, Charge(c.charge)) << c.keep_name << c.keep_charge;
    }
}

TEST(MergeForWrite, KeepsWhatTheUserNeverEditsAndTakesTheRest)
{
    const Settings unit = sane_unit();
    const Settings given = edited();
    // Both flags are false, so name and charge come from the edit and only the fixed set of fields
    // checked next is taken from the unit.
    const Settings merged = merge_for_write(given, unit, false, false);

    // Taken from the unit, whatever was given.
    EXPECT_EQ(merged.unitSerialNum, unit.unitSerialNum);
    EXPECT_EQ(merged.structVer, unit.structVer);
    EXPECT_EQ(merged.rfMode, unit.rfMode);
    EXPECT_EQ(merged.minFreq, unit.minFreq);
    EXPECT_EQ(merged.maxFreq, unit.maxFreq);
    EXPECT_EQ(merged.curPresetIndex, unit.curPresetIndex);
    EXPECT_EQ(merged.hpCompressor, unit.hpCompressor);
    EXPECT_EQ(merged.reserved51, unit.reserved51);
    EXPECT_EQ(merged.reserved60, unit.reserved60);

    // Taken from the edit.
    EXPECT_EQ(merged.voicePromptsEnable, given.voicePromptsEnable);
    EXPECT_EQ(merged.bootAnnounce, given.bootAnnounce);
    EXPECT_EQ(merged.delayMs, given.delayMs);
    EXPECT_EQ(merged.hphMode, given.hphMode);
    EXPECT_EQ(merged.led, given.led);
    EXPECT_EQ(merged.squelch, given.squelch);
    EXPECT_EQ(merged.abButton, given.abButton);
    EXPECT_EQ(merged.starButton, given.starButton);
    EXPECT_EQ(merged.compander, given.compander);
    EXPECT_EQ(merged.batteryType, given.batteryType);
    EXPECT_EQ(merged.encryption, given.encryption);
    EXPECT_EQ(merged.audioEq, given.audioEq);
    EXPECT_EQ(merged.gainBoost, given.gainBoost);

    // front() runs only if the expectation fails, when the list cannot be empty. The merged result
    // passes against the unit even though the edit carried a 1-999999 range.
    EXPECT_TRUE(merged.validate(unit).empty()) << messages(merged.validate(unit)).front();
}

TEST(MergeForWrite, GivesExactlyTheUnitsChannelsRenumbered)
{
    const Settings unit = sane_unit();
    struct Case {
        const char* name;
        std::size_t given;
        std::size_t taken; // given channels that reach the unit
    };
    // The merged list always has the unit's ten channels: extra given channels are dropped and
    // missing ones are filled from the unit's own.
    const Case cases[] = {
        {"12 given", 12, 10},
        {"10 given", 10, 10},
        {"8 given", 8, 8},
        {"none given", 0, 0},
    };
    for (const Case& c : cases) {
        Settings given = edited();
        given.channels.assign(c.given, Channel{216000, 42, true, true, true});
        const Settings merged = merge_for_write(given, unit, false, false);
        ASSERT_EQ(merged.channels.size(), 10u) << c.name;
        for (std::size_t i = 0; i < 10; ++i) {
            // A taken channel keeps the given frequency and flags but not its number 42; every
            // channel, taken or kept, is numbered by position.
            Channel expected =
                i < c.taken ? Channel{216000, 0, true, true, true} : unit.channels[i];
            expected.channelNumber = static_cast<std::uint8_t>(i + 1);
            EXPECT_EQ(merged.channels[i], expected) << c.name << ", channel " << i + 1;
        }
    }

    Settings no_channels = sane_unit();
    no_channels.channels.clear();
    // A unit without channels receives none, however many were given.
    EXPECT_TRUE(merge_for_write(edited(), no_channels, false, false).channels.empty());
}

TEST(SettingsValidation, ReportsProblemsInCheckingOrder)
{
    Settings unit = sane_unit();
    // A 0-0 range is unknown, which is the first problem, and channels are then judged only
    // against the upper bound 0.
    unit.minFreq = 0;
    unit.maxFreq = 0;
    unit.hphMode = HphModeLabel::Mono;

    // The unit's Mono is only what validation compares against; merged.hphMode is overwritten with
    // Unknown(5) below.
    Settings merged = merge_for_write(edited(), unit, false, false);
    merged.unitName = "";
    merged.delayMs = 401;
    merged.encryption = 0x1000000;
    merged.channels[0].frequency = 0;      // within 0-0: no range problem, on the step
    merged.channels[1].frequency = 216027; // above 0 and off the step
    merged.audioEq = AudioEq::unknown(9);
    merged.voicePromptsEnable = VoicePrompts::unknown(4);
    merged.hphMode = HphMode::unknown(5);
    merged.squelch = Squelch::unknown(3); // never checked

    // Checking order: range state, name, delay, encryption, then each channel in turn with its
    // range problem before its step problem, then unrecognised values in field order.
    std::vector<std::string> expected = {
        "the unit has not reported its frequency range yet",
        "unit name must be 1-15 characters of A-Z, a-z, 0-9, '-' or '_'",
        "delay 401 ms is over the 400 ms maximum",
        "encryption code 0x1000000 is more than 6 hex digits",
        "channel 2: 216027 kHz is outside this unit's 0-0 kHz range",
        "channel 2: 216027 kHz is not on the 5 kHz step",
    };
    // Channels 3 to 10 keep the edit's frequencies 216010 to 216045: on the step but above 0, so
    // each reports only the range problem.
    for (std::size_t i = 2; i < 10; ++i) {
        expected.push_back("channel " + std::to_string(i + 1) + ": " +
                           std::to_string(merged.channels[i].frequency) +
                           " kHz is outside this unit's 0-0 kHz range");
    }
    expected.push_back("voice_prompts has a value this app does not recognise");
    expected.push_back("hph_mode has a value this app does not recognise");
    expected.push_back("audio_eq has a value this app does not recognise");
    // Squelch Unknown(3) adds nothing, while voice_prompts, hph_mode and audio_eq each add one
    // line, since the unit holds a different value for each.
    EXPECT_EQ(messages(merged.validate(unit)), expected);
}

TEST(SettingsValidation, JudgesChannelsAgainstTheRange)
{
    struct Case {
        const char* name;
        std::uint32_t min_freq;
        std::uint32_t max_freq;
        std::uint32_t frequency;
        std::vector<std::string> problems;
    };
    const std::string unknown = "the unit has not reported its frequency range yet";
    // For a known range a frequency outside min to max inclusive is out of range, and any
    // frequency not a multiple of 5 is off the step, 0 included as on it. The range counts as
    // unknown when min is 0 or min is not below max; then only frequencies above max are reported.
    const Case cases[] = {
        {"bottom edge", 192000, 229975, 192000, {}},
        {"top edge", 192000, 229975, 229975, {}},
        {"one step above",
         192000,
         229975,
         229980,
         {"channel 1: 229980 kHz is outside this unit's 192000-229975 kHz range"}},
        {"one step below",
         192000,
         229975,
         191995,
         {"channel 1: 191995 kHz is outside this unit's 192000-229975 kHz range"}},
        {"0 kHz is out of range but on the step",
         192000,
         229975,
         0,
         {"channel 1: 0 kHz is outside this unit's 192000-229975 kHz range"}},
        {"off the step only",
         192000,
         229975,
         216027,
         {"channel 1: 216027 kHz is not on the 5 kHz step"}},
        {"both",
         192000,
         229975,
         229981,
         {"channel 1: 229981 kHz is outside this unit's 192000-229975 kHz range",
          "channel 1: 229981 kHz is not on the 5 kHz step"}},
        {"range 0-0, channel at 0", 0, 0, 0, {unknown}},
        {"range 0-0, channel above 0",
         0,
         0,
         5,
         {unknown, "channel 1: 5 kHz is outside this unit's 0-0 kHz range"}},
        // An unknown range still has an upper bound, but no lower bound.
        {"min equal to max, below", 200000, 200000, 195000, {unknown}},
        {"min equal to max, above",
         200000,
         200000,
         200005,
         {unknown, "channel 1: 200005 kHz is outside this unit's 200000-200000 kHz range"}},
        {"min above max", 229975, 192000, 100000, {unknown}},
        {"min 0, max set", 0, 229975, 229975, {unknown}},
    };
    for (const Case& c : cases) {
        Settings unit = sane_unit();
        unit.minFreq = c.min_freq;
        unit.maxFreq = c.max_freq;
        // The unit keeps one channel, so the merge takes exactly the one given channel and numbers
        // it 1.
        unit.channels.resize(1);
        Settings given = edited();
        given.channels = {{c.frequency, 1, false, false, true}};
        const Settings merged = merge_for_write(given, unit, false, false);
        EXPECT_EQ(messages(merged.validate(unit)), c.problems) << c.name;
    }
}

TEST(SettingsValidation, AcceptsOnlyShortAsciiNames)
{
    struct Case {
        std::string name;
        bool accepted;
    };
    // Names are 1 to 15 bytes of the listed ASCII characters: the 26-letter alphabets fail on
    // length alone, while a space, '.', non-ASCII bytes and an embedded zero byte fail on content.
    const Case cases[] = {
        {"A", true},
        {"ABCDEFGHIJKLMNO", true},
        {"Az09-_zA90_-", true},
        {"abcdefghijklmnopqrstuvwxyz", false},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZ", false},
        {"0123456789-_", true},
        {"", false},
        {"ABCDEFGHIJKLMNOP", false},
        {"TWO WORDS", false},
        {"UNIT.1", false},
        {"Caf\xC3\xA9", false},
        {"UNIT\xEF\xBF\xBD", false},
        {std::string("A\0B", 3), false},
    };
    for (const Case& c : cases) {
        Settings given = edited();
        given.unitName = c.name;
        const Settings merged = merge_for_write(given, sane_unit(), false, false);
        const std::vector<std::string> expected =
            c.accepted ? std::vector<std::string>{}
                       : std::vector<std::string>{
                             "unit name must be 1-15 characters of A-Z, a-z, 0-9, '-' or '_'"};
        EXPECT_EQ(messages(merged.validate(sane_unit())), expected) << '"' << c.name << '"';
    }
}

TEST(SettingsValidation, AcceptsEveryAllowedNameByteAndNoOther)
{
    // Listed out rather than as ranges, so that a neighbour of a range's end
    // (':', '@', '[', '`', '{', '/', '.') cannot slip through.
    const std::string allowed = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
    const Settings unit = sane_unit();
    // Every single-byte name has an allowed length, so only the byte decides; byte 0 is among
    // those refused.
    for (int byte = 0; byte < 256; ++byte) {
        Settings given = edited();
        given.unitName = std::string(1, static_cast<char>(byte));
        // find on a char also searches for the sign-extended bytes above 127 correctly, since the
        // conversion matches the one used for the name.
        const bool expected = allowed.find(static_cast<char>(byte)) != std::string::npos;
        const auto problems = merge_for_write(given, unit, false, false).validate(unit);
        EXPECT_EQ(problems.empty(), expected) << "byte " << byte;
    }
}

TEST(SettingsValidation, KeepingTheNameValidatesTheUnitsOwnName)
{
    Settings unit = sane_unit();
    unit.unitName = "BAD NAME";
    Settings given = edited();
    given.unitName = "Good";
    // Without keep_name the unit's "BAD NAME" is replaced by "Good" and nothing is reported; with
    // it, the unit's own name is what gets validated and refused.
    EXPECT_TRUE(merge_for_write(given, unit, false, false).validate(unit).empty());
    const auto problems = merge_for_write(given, unit, true, false).validate(unit);
    EXPECT_EQ(problems, std::vector<SettingsProblem>{SettingsProblem::bad_name()});
}

TEST(SettingsValidation, LimitsDelayAndEncryption)
{
    struct Case {
        std::uint16_t delay;
        std::uint32_t encryption;
        std::vector<std::string> problems;
    };
    // Both limits are inclusive: delay 400 and encryption 0xFFFFFF pass. Each problem message
    // prints the value it refused, the code in upper-case hex after 0x.
    const Case cases[] = {
        {400, 0xFFFFFF, {}},
        {0, 0, {}},
        {401, 0, {"delay 401 ms is over the 400 ms maximum"}},
        {65535, 0, {"delay 65535 ms is over the 400 ms maximum"}},
        {0, 0x1000000, {"encryption code 0x1000000 is more than 6 hex digits"}},
        {0, 0xABCDEF01, {"encryption code 0xABCDEF01 is more than 6 hex digits"}},
    };
    for (const Case& c : cases) {
        Settings given = edited();
        given.delayMs = c.delay;
        given.encryption = c.encryption;
        const Settings merged = merge_for_write(given, sane_unit(), false, false);
        EXPECT_EQ(messages(merged.validate(sane_unit())), c.problems)
            << c.delay << " " << c.encryption;
    }
}

// Sets an enumerated field to Unknown holding `raw`, or to its first label.
template <auto Member>
void set_enumerated(Settings& settings, std::uint8_t raw, bool unknown)
{
    using Value = std::remove_cvref_t<decltype(settings.*Member)>;
    // Value is the field's type with reference and const stripped, since settings.*Member is an
    // lvalue expression whose decltype is a reference.
    settings.*Member = unknown ? Value::unknown(raw) : Value();
}

TEST(SettingsValidation, AcceptsAnUnknownByteOnlyWhenTheUnitHoldsIt)
{
    struct Field {
        const char* name; // the problem's field text
        void (*set)(Settings&, std::uint8_t raw, bool unknown);
    };
    // In the order in which validation checks them.
    const Field fields[] = {
        {"voice_prompts", set_enumerated<&Settings::voicePromptsEnable>},
        {"hph_mode", set_enumerated<&Settings::hphMode>},
        {"led", set_enumerated<&Settings::led>},
        {"charge", set_enumerated<&Settings::charge>},
        {"ab_button", set_enumerated<&Settings::abButton>},
        {"star_button", set_enumerated<&Settings::starButton>},
        {"rf_mode", set_enumerated<&Settings::rfMode>},
        {"compander", set_enumerated<&Settings::compander>},
        {"battery_type", set_enumerated<&Settings::batteryType>},
        {"audio_eq", set_enumerated<&Settings::audioEq>},
    };
    const auto refused = [](const char* field) {
        return std::string(field) + " has a value this app does not recognise";
    };
    for (const Field& field : fields) {
        // Validated directly: the merge would take rf_mode from the unit.
        Settings merged = merge_for_write(edited(), sane_unit(), false, false);
        // The merged value is Unknown(200); the unit holds first its default label, then
        // Unknown(201), then Unknown(200), and only the last, the same raw byte, is accepted.
        field.set(merged, 200, true);
        Settings unit = sane_unit();
        field.set(unit, 0, false);
        EXPECT_EQ(messages(merged.validate(unit)), std::vector{refused(field.name)}) << field.name;
        field.set(unit, 201, true);
        EXPECT_EQ(messages(merged.validate(unit)), std::vector{refused(field.name)}) << field.name;
        field.set(unit, 200, true);
        EXPECT_TRUE(merged.validate(unit).empty()) << field.name;
    }

    // All of them at once come in the checking order.
    Settings merged = merge_for_write(edited(), sane_unit(), false, false);
    std::vector<std::string> expected;
    for (const Field& field : fields) {
        field.set(merged, 200, true);
        expected.push_back(refused(field.name));
    }
    // sane_unit holds a label or default in each field, so every Unknown(200) is refused.
    EXPECT_EQ(messages(merged.validate(sane_unit())), expected);
}

TEST(SettingsValidation, HphModeUnknownFiveNeedsTheUnitToReportFive)
{
    const std::string refused = "hph_mode has a value this app does not recognise";
    // Unknown(5) is accepted only when the unit reports that same Unknown(5); a label or another
    // raw byte is refused.
    const std::pair<HphMode, std::vector<std::string>> cases[] = {
        {HphMode::unknown(5), {}},
        {HphMode(HphModeLabel::Mono), {refused}},
        {HphMode::unknown(6), {refused}},
    };
    for (const auto& [reported, problems] : cases) {
        Settings unit = sane_unit();
        unit.hphMode = reported;
        Settings given = edited();
        given.hphMode = HphMode::unknown(5);
        EXPECT_EQ(messages(merge_for_write(given, unit, false, false).validate(unit)), problems);
    }
}

TEST(SettingsValidation, NeverRefusesRfModeOrSquelchAfterTheMerge)
{
    Settings given = edited();
    // Both are Unknown(2), which validation would refuse for rf_mode against the unit's label; the
    // merge replaces rfMode with the unit's FmAnalog, and squelch is never checked.
    given.rfMode = RfMode::unknown(2);
    given.squelch = Squelch::unknown(2);
    const Settings merged = merge_for_write(given, sane_unit(), false, false);
    EXPECT_EQ(merged.rfMode, RfMode(RfModeLabel::FmAnalog));
    EXPECT_TRUE(merged.validate(sane_unit()).empty());
}

TEST(SettingsProblemText, MatchesEveryVariant)
{
    // 16777216 prints as 0x1000000, so codes are printed in hex without zero padding; 0xFFFFFFFF
    // prints all eight digits.
    const std::pair<SettingsProblem, std::string> cases[] = {
        {SettingsProblem::range_unknown(), "the unit has not reported its frequency range yet"},
        {SettingsProblem::bad_name(),
         "unit name must be 1-15 characters of A-Z, a-z, 0-9, '-' or '_'"},
        {SettingsProblem::delay_too_long(401), "delay 401 ms is over the 400 ms maximum"},
        {SettingsProblem::encryption_too_long(16777216),
         "encryption code 0x1000000 is more than 6 hex digits"},
        {SettingsProblem::encryption_too_long(0xFFFFFFFF),
         "encryption code 0xFFFFFFFF is more than 6 hex digits"},
        {SettingsProblem::channel_out_of_range(10, 300000, 192000, 229975),
         "channel 10: 300000 kHz is outside this unit's 192000-229975 kHz range"},
        {SettingsProblem::channel_off_step(3, 216027),
         "channel 3: 216027 kHz is not on the 5 kHz step"},
        {SettingsProblem::unrecognised_value("battery_type"),
         "battery_type has a value this app does not recognise"},
    };
    for (const auto& [problem, text] : cases)
        EXPECT_EQ(problem.message(), text);
}

TEST(WriteErrorText, NamesTheUnitOrListsTheProblems)
{
    // The first three errors each give one line naming the unit; invalid gives one line per
    // problem, in the given order, without the unit.
    const std::pair<WriteError, std::vector<std::string>> cases[] = {
        {WriteError::not_connected("SIM0001"), {"unit SIM0001 is not connected"}},
        {WriteError::no_settings("SIM0001"), {"unit SIM0001 has not reported its settings yet"}},
        {WriteError::still_confirming("E66138"),
         {"unit E66138 is still confirming the previous write"}},
        {WriteError::invalid("SIM0001",
                             {SettingsProblem::bad_name(), SettingsProblem::delay_too_long(500)}),
         {"unit name must be 1-15 characters of A-Z, a-z, 0-9, '-' or '_'",
          "delay 500 ms is over the 400 ms maximum"}},
    };
    for (const auto& [error, texts] : cases)
        EXPECT_EQ(error.messages(), texts);
}

} // namespace
} // namespace qel
