// The conversions between the engine's Settings and the bridge record, the
// texts of refused and finished writes, and the bridge form of each engine
// event. These are pure functions, so they are tested directly through the
// static API library. Most cases start from the factory defaults, which every
// field of the bridge record can read.
#include "qel/defaults.h"
#include "qel/event_conversion.h"
#include "qel/settings_conversion.h"

#include <functional>
#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <vector>

namespace qel::api {
namespace {

// A record the conversion accepts, to break one field at a time.
wire::QelSettings valid_record()
{
    // Built from factory defaults, so every text field holds a value from_qel_settings accepts. A
    // test that then changes one field sees only that field's error.
    return to_qel_settings(factory_default_settings());
}

// A unit's last report as a base: everything the bridge does not carry is
// set to something other than the defaults, so it shows where it came from.
Settings unit_base()
{
    // All enumerated fields keep their default values, which stay valid. Only fields the record
    // does not override differ from the defaults, so the merge test below can tell base values
    // from record values.
    Settings base = factory_default_settings();
    base.unitName = "BASE";
    base.unitSerialNum = 1001;
    base.structVer = 5;
    base.minFreq = 215000;
    base.maxFreq = 217000;
    base.curPresetIndex = 3;
    base.hpCompressor = 7;
    base.reserved51 = 1;
    base.reserved60 = 0xDEADBEEF;
    return base;
}

// ---- The label rule ----

struct LabelCase {
    // Passed to the parser unchanged, so the leading and trailing blanks in the cases below reach
    // it.
    std::string text;
    std::optional<VoicePrompts> expected; // none: refused
};

// Labels match in any letter case. A number is decimal with at most one leading plus and any count
// of leading zeros, and must lie in 0-255. A number that is a label position maps to that label
// ("3" gives Center, "0" gives Off); any other number in range becomes an unknown value ("4" gives
// unknown(4)).
TEST(LabelRule, VoicePromptsTextsAndNumbers)
{
    const std::vector<LabelCase> cases{
        {"OFF", VoicePromptsLabel::Off},
        {"off", VoicePromptsLabel::Off},
        {"Off", VoicePromptsLabel::Off},
        {"cEnTeR", VoicePromptsLabel::Center},
        {"3", VoicePromptsLabel::Center},
        {"+3", VoicePromptsLabel::Center},
        {"003", VoicePromptsLabel::Center},
        {"0", VoicePromptsLabel::Off},
        {"4", VoicePrompts::unknown(4)},
        {"255", VoicePrompts::unknown(255)},
        {"+0000000000255", VoicePrompts::unknown(255)},
        // Refused: nothing is trimmed, only one plus sign, no minus, 0-255.
        {"", std::nullopt},
        {" OFF", std::nullopt},
        {"OFF ", std::nullopt},
        {"O FF", std::nullopt},
        {"256", std::nullopt},
        {"99999999999999999999", std::nullopt},
        {"-1", std::nullopt},
        {"-0", std::nullopt},
        {"+", std::nullopt},
        {"++3", std::nullopt},
        {"3 ", std::nullopt},
        {" 3", std::nullopt},
        {"0x3", std::nullopt},
        {"3.0", std::nullopt},
        {"\xC3\xB6", std::nullopt},
    };
    for (const LabelCase& c : cases) {
        // Quotes the text, so a failure shows any blanks it has.
        SCOPED_TRACE("text \"" + c.text + "\"");
        // An empty optional means refused, so std::nullopt cases compare directly against the
        // parser's result.
        EXPECT_EQ(parse_enumerated<VoicePromptsLabel>(c.text), c.expected);
    }
}

// For squelch only the exact record levels 10, 40 and 80 give labels. Label words still work
// ("low" gives Low).
TEST(LabelRule, SquelchNumbersAreRecordLevels)
{
    // The record holds a squelch level, so only the three written levels name
    // a label; the small numbers that are label positions elsewhere do not.
    EXPECT_EQ(parse_enumerated<SquelchLabel>("10"), Squelch(SquelchLabel::High));
    EXPECT_EQ(parse_enumerated<SquelchLabel>("40"), Squelch(SquelchLabel::Med));
    EXPECT_EQ(parse_enumerated<SquelchLabel>("80"), Squelch(SquelchLabel::Low));
    EXPECT_EQ(parse_enumerated<SquelchLabel>("low"), Squelch(SquelchLabel::Low));
    // 25 lies between two levels and 41 sits next to one. Both become unknown, which shows a
    // number is never rounded to the nearest level. 0, 1 and 2 are not read as label positions
    // either.
    for (const std::uint8_t raw : {0, 1, 2, 25, 41, 255}) {
        SCOPED_TRACE(raw);
        EXPECT_EQ(parse_enumerated<SquelchLabel>(std::to_string(raw)), Squelch::unknown(raw));
    }
}

TEST(LabelRule, OtherEnumerationsUseTheirOwnLabelCount)
{
    // RF mode treats "1" as a label position but "2" as unknown. The other enumerations show the
    // same with their own counts: "3" is Announce for buttons and "4" is not.
    EXPECT_EQ(parse_enumerated<RfModeLabel>("1"), RfMode(RfModeLabel::Digital));
    EXPECT_EQ(parse_enumerated<RfModeLabel>("2"), RfMode::unknown(2));
    // A label with an underscore is matched in lower case too.
    EXPECT_EQ(parse_enumerated<RfModeLabel>("fm_analog"), RfMode(RfModeLabel::FmAnalog));
    EXPECT_EQ(parse_enumerated<ButtonFunctionLabel>("Announce"),
              ButtonFunction(ButtonFunctionLabel::Announce));
    EXPECT_EQ(parse_enumerated<ButtonFunctionLabel>("3"),
              ButtonFunction(ButtonFunctionLabel::Announce));
    EXPECT_EQ(parse_enumerated<ButtonFunctionLabel>("4"), ButtonFunction::unknown(4));
    EXPECT_EQ(parse_enumerated<AudioEqLabel>("boost_high"), AudioEq(AudioEqLabel::BoostHigh));
    // A label of another enumeration is no label here.
    EXPECT_EQ(parse_enumerated<LedLabel>("MONO"), std::nullopt);
}

// ---- The encryption code ----

TEST(EncryptionCode, ReadsExactlySixHexDigits)
{
    // Hex digits are read in either case, and leading zeros count toward the six.
    EXPECT_EQ(parse_encryption("00ff0A"), 0x00FF0Au);
    EXPECT_EQ(parse_encryption("FFFFFF"), 0xFFFFFFu);
    EXPECT_EQ(parse_encryption("000000"), 0u);
    // Five or seven digits, a 0x prefix, a sign, a blank anywhere or a non-hex letter each refuse
    // the text.
    for (const char* text : {"", "12345", "1234567", "0x1234", "+12345", "-12345", " 12345",
                             "12345 ", "12 345", "12345G"}) {
        SCOPED_TRACE(text);
        EXPECT_EQ(parse_encryption(text), std::nullopt);
    }
}

TEST(EncryptionCode, WrittenUpperCaseAndPaddedToSix)
{
    // Upper case, zero-padded on the left to six digits.
    EXPECT_EQ(encryption_text(0), "000000");
    EXPECT_EQ(encryption_text(0xABC), "000ABC");
    EXPECT_EQ(encryption_text(0xFFFFFF), "FFFFFF");
    // A unit may report a code that no write would accept; all its digits show.
    EXPECT_EQ(encryption_text(0x1234567), "1234567");
    EXPECT_EQ(encryption_text(0xFFFFFFFF), "FFFFFFFF");
}

// ---- from_qel_settings ----

struct FieldCase {
    std::string name;
    // Writes the given text into the one record field this case stands for.
    std::function<void(wire::QelSettings&, const std::string&)> set;
    std::string prefix; // the error text before the field's text
};

// The list order must match the order in which from_qel_settings checks fields.
// OnlyTheFirstBadFieldIsReported takes the earlier entry as the one reported.
std::vector<FieldCase> fields_in_check_order()
{
    return {
        {"voicePromptsEnable", [](auto& r, auto& t) { r.voicePromptsEnable = t; },
         "voice prompts has an invalid value: "},
        {"hphMode", [](auto& r, auto& t) { r.hphMode = t; },
         "headphone mode has an invalid value: "},
        {"led", [](auto& r, auto& t) { r.led = t; }, "LED has an invalid value: "},
        {"charge", [](auto& r, auto& t) { r.charge = t; }, "charge has an invalid value: "},
        {"squelch", [](auto& r, auto& t) { r.squelch = t; }, "squelch has an invalid value: "},
        {"abButton", [](auto& r, auto& t) { r.abButton = t; }, "A/B button has an invalid value: "},
        {"starButton", [](auto& r, auto& t) { r.starButton = t; },
         "* button has an invalid value: "},
        {"rfMode", [](auto& r, auto& t) { r.rfMode = t; }, "RF mode has an invalid value: "},
        {"compander", [](auto& r, auto& t) { r.compander = t; },
         "compander has an invalid value: "},
        {"batteryType", [](auto& r, auto& t) { r.batteryType = t; },
         "battery type has an invalid value: "},
        {"encryption", [](auto& r, auto& t) { r.encryption = t; }, ""},
        {"audioEq", [](auto& r, auto& t) { r.audioEq = t; }, "bass boost has an invalid value: "},
    };
}

std::string expected_error(const FieldCase& field, const std::string& text)
{
    // The encryption error has a fixed text that does not repeat the input, which is why its
    // prefix is empty.
    if (field.name == "encryption") return "encryption must be exactly 6 hex digits";
    return field.prefix + text;
}

// Each field is tried with two texts. "Bogus value " has a trailing blank, and "" yields a message
// ending in ": " with nothing after it, e.g. "LED has an invalid value: ".
TEST(FromQelSettings, EachFieldRefusedWithItsTextAsSent)
{
    // The text goes behind the message exactly as sent: case, blanks and all.
    for (const FieldCase& field : fields_in_check_order()) {
        for (const std::string text : {"Bogus value ", ""}) {
            SCOPED_TRACE(field.name + " = \"" + text + "\"");
            wire::QelSettings record = valid_record();
            field.set(record, text);
            // unit_base is the merge base; it has no effect on which error comes back.
            const auto result = from_qel_settings(record, unit_base());
            ASSERT_FALSE(result.has_value());
            EXPECT_EQ(result.error(), expected_error(field, text));
        }
    }
}

// Twelve fields give 66 ordered pairs. In each pair both fields are broken, and only the earlier
// field's message is expected.
TEST(FromQelSettings, OnlyTheFirstBadFieldIsReported)
{
    // Break every pair of fields: the earlier one in check order wins.
    const std::vector<FieldCase> fields = fields_in_check_order();
    for (std::size_t first = 0; first < fields.size(); ++first) {
        for (std::size_t later = first + 1; later < fields.size(); ++later) {
            SCOPED_TRACE(fields[first].name + " before " + fields[later].name);
            wire::QelSettings record = valid_record();
            // "x1" and "x2" are neither labels, numbers nor six hex digits, so both are refused
            // for every field. Their different texts show which field the error came from.
            fields[first].set(record, "x1");
            fields[later].set(record, "x2");
            const auto result = from_qel_settings(record, unit_base());
            ASSERT_FALSE(result.has_value());
            EXPECT_EQ(result.error(), expected_error(fields[first], "x1"));
        }
    }
}

// The record's name, flags, delay, LED, encryption and channels replace the base's values. Its
// serial number and frequency limits (all zero here) are ignored, and the base keeps its own.
TEST(FromQelSettings, CarriedFieldsComeFromTheBaseAndChannelsFromTheRecord)
{
    wire::QelSettings record = valid_record();
    record.unitName = "NEW-NAME";
    record.unitSerialNum = 0;
    record.minFreq = 0;
    record.maxFreq = 0;
    record.bootAnnounce = false;
    record.delayMs = 999; // not judged here: validation does that after the merge
    record.gainBoost = false;
    record.led = "dim";
    record.encryption = "00ff0A";
    // A channel of frequency 0 is taken as is; no channel is checked during conversion.
    record.channels = {
        {216000, true, false, true}, {216005, false, true, false}, {0, false, false, false}};

    const Settings base = unit_base();
    const auto result = from_qel_settings(record, base);
    ASSERT_TRUE(result.has_value()) << result.error();

    Settings expected = base;
    expected.unitName = "NEW-NAME";
    expected.bootAnnounce = false;
    expected.delayMs = 999;
    expected.gainBoost = false;
    expected.led = LedLabel::Dim;
    expected.encryption = 0x00FF0A;
    // The base had ten channels; none of them is used.
    expected.channels = {{216000, 1, true, false, true},
                         {216005, 2, false, true, false},
                         {0, 3, false, false, false}};
    // Record channels get numbers 1, 2, 3 by their position. The record carries only the frequency
    // and three flags per channel.
    EXPECT_EQ(*result, expected);
}

TEST(FromQelSettings, RfModeIsReadEvenThoughTheMergeTakesTheUnits)
{
    wire::QelSettings record = valid_record();
    record.rfMode = "2";
    auto result = from_qel_settings(record, unit_base());
    ASSERT_TRUE(result.has_value());
    // The returned settings hold the record's RF mode, here unknown(2) as in the label tests.
    EXPECT_EQ(result->rfMode, RfMode::unknown(2));

    record.rfMode = "ANALOG";
    result = from_qel_settings(record, unit_base());
    ASSERT_FALSE(result.has_value());
    // A text that is neither a label nor a number is still refused, even though the merge later
    // uses the unit's mode.
    EXPECT_EQ(result.error(), "RF mode has an invalid value: ANALOG");
}

// ---- to_qel_settings ----

TEST(ToQelSettings, UnknownValuesRoundTripAsDecimalText)
{
    Settings settings = unit_base();
    settings.voicePromptsEnable = VoicePrompts::unknown(4);
    settings.hphMode = HphMode::unknown(7);
    settings.led = Led::unknown(255);
    settings.charge = Charge::unknown(3);
    settings.squelch = Squelch::unknown(1);
    settings.abButton = ButtonFunction::unknown(9);
    settings.starButton = ButtonFunction::unknown(200);
    settings.rfMode = RfMode::unknown(2);
    settings.compander = Compander::unknown(3);
    settings.batteryType = BatteryType::unknown(77);
    // Unknown values print as plain decimal: 0xFE becomes "254".
    settings.audioEq = AudioEq::unknown(0xFE);
    settings.encryption = 0xABCDEF;

    const wire::QelSettings record = to_qel_settings(settings);
    EXPECT_EQ(record.voicePromptsEnable, "4");
    EXPECT_EQ(record.hphMode, "7");
    EXPECT_EQ(record.led, "255");
    EXPECT_EQ(record.squelch, "1");
    EXPECT_EQ(record.starButton, "200");
    EXPECT_EQ(record.audioEq, "254");
    EXPECT_EQ(record.encryption, "ABCDEF");
    // Fields the conversion back ignores are still written out from the settings.
    EXPECT_EQ(record.unitSerialNum, 1001u);
    EXPECT_EQ(record.minFreq, 215000u);
    EXPECT_EQ(record.maxFreq, 217000u);

    // Back against the same settings as base: nothing is lost or changed.
    const auto back = from_qel_settings(record, settings);
    ASSERT_TRUE(back.has_value()) << back.error();
    EXPECT_EQ(*back, settings);
}

TEST(ToQelSettings, LabelsAndChannelsWithoutNumbers)
{
    Settings settings = factory_default_settings();
    // The channel number 9 is not carried; the record channel holds only the frequency and three
    // flags.
    settings.channels = {{194775, 9, true, true, false}};
    const wire::QelSettings record = to_qel_settings(settings);
    // Known values are written as their upper-case labels.
    EXPECT_EQ(record.voicePromptsEnable, "CENTER");
    EXPECT_EQ(record.squelch, "LOW");
    EXPECT_EQ(record.abButton, "CHANNEL");
    EXPECT_EQ(record.starButton, "ANNOUNCE");
    EXPECT_EQ(record.rfMode, "DIGITAL");
    EXPECT_EQ(record.audioEq, "BOOST_LOW");
    EXPECT_EQ(record.encryption, "000000");
    ASSERT_EQ(record.channels.size(), 1u);
    EXPECT_EQ(record.channels[0], (wire::QelChannel{194775, true, true, false}));
}

// ---- write_error_messages ----

TEST(WriteErrorMessages, StateRefusalsNameTheUnitProblemsDoNot)
{
    // Refusals due to unit state give one message naming the unit. An invalid write gives one
    // message per problem, in the given order, without the unit.
    EXPECT_EQ(write_error_messages(WriteError::not_connected("SIM0001")),
              std::vector<std::string>{"unit SIM0001 is not connected"});
    EXPECT_EQ(write_error_messages(WriteError::no_settings("SIM0001")),
              std::vector<std::string>{"unit SIM0001 has not reported its settings yet"});
    EXPECT_EQ(write_error_messages(WriteError::still_confirming("SIM0001")),
              std::vector<std::string>{"unit SIM0001 is still confirming the previous write"});
    EXPECT_EQ(write_error_messages(
                  WriteError::invalid("SIM0001", {SettingsProblem::delay_too_long(401),
                                                  SettingsProblem::channel_off_step(3, 216027)})),
              (std::vector<std::string>{"delay 401 ms is over the 400 ms maximum",
                                        "channel 3: 216027 kHz is not on the 5 kHz step"}));
}

// ---- Engine events as the UI sees them ----

struct OutcomeCase {
    std::string name;
    WriteResult outcome;
    bool ok;
    std::string message;
};

TEST(EventConversion, FinishedWriteFlagAndMessage)
{
    // Only Confirmed sets ok, and its message is empty. Mismatch joins the field names with ", ",
    // and a failed write puts "serial write failed: " before the system text.
    const std::vector<OutcomeCase> cases{
        {"confirmed", {WriteResult::Confirmed{}}, true, ""},
        {"no answer", {WriteResult::NoAnswer{}}, false, "the unit did not answer after the write"},
        {"mismatch",
         {WriteResult::Mismatch{{"delayMs", "led"}}},
         false,
         "the unit kept different values for: delayMs, led"},
        {"busy",
         {WriteResult::Busy{}},
         false,
         "a previous write to this unit is still being confirmed"},
        {"write failed",
         {WriteResult::WriteFailed{"Input/output error (os error 5)"}},
         false,
         "serial write failed: Input/output error (os error 5)"},
    };
    for (const OutcomeCase& c : cases) {
        SCOPED_TRACE(c.name);
        const wire::QelEvent event =
            to_qel_event(EngineEvent{EngineEvent::WriteFinished{c.outcome, "SIM0001"}});
        ASSERT_TRUE(std::holds_alternative<wire::event::WriteFinished>(event));
        // Both the unit id and the outcome must come through.
        EXPECT_EQ(std::get<wire::event::WriteFinished>(event),
                  (wire::event::WriteFinished{"SIM0001", c.ok, c.message}));
    }
}

// Each engine event maps to the wire event of the same kind with the same fields.
TEST(EventConversion, EveryVariantKeepsItsTagAndFields)
{
    Settings settings = factory_default_settings();
    settings.voicePromptsEnable = VoicePrompts::unknown(9);

    EXPECT_EQ(to_qel_event(EngineEvent{EngineEvent::Connected{"A", "/dev/ttyACM0"}}),
              wire::QelEvent(wire::event::Connected{"A", "/dev/ttyACM0"}));
    EXPECT_EQ(to_qel_event(EngineEvent{EngineEvent::Disconnected{"A", "stopped"}}),
              wire::QelEvent(wire::event::Disconnected{"A", "stopped"}));
    EXPECT_EQ(to_qel_event(EngineEvent{EngineEvent::Version{"A", "QEL 9.99 sn1001"}}),
              wire::QelEvent(wire::event::Version{"A", "QEL 9.99 sn1001"}));
    EXPECT_EQ(to_qel_event(EngineEvent{EngineEvent::OpenProblems{{"/dev/ttyACM0: busy"}}}),
              wire::QelEvent(wire::event::OpenProblems{{"/dev/ttyACM0: busy"}}));

    const wire::QelEvent converted =
        to_qel_event(EngineEvent{EngineEvent::Settings{"A", settings}});
    ASSERT_TRUE(std::holds_alternative<wire::event::Settings>(converted));
    const auto& event = std::get<wire::event::Settings>(converted);
    EXPECT_EQ(event.uuid, "A");
    EXPECT_EQ(event.settings.voicePromptsEnable, "9");
    // The settings inside the event go through to_qel_settings, so unknown(9) shows as "9".
    EXPECT_EQ(event.settings, to_qel_settings(settings));
}

// The bridge has no event of its own for dropped lines: the UI gets one line
// of the unit's that says how many, and never one that would announce it.
TEST(EventConversion, DroppedLinesBecomeOneLineOfTheUnit)
{
    // The count is written in decimal, with "line" for one and "lines" otherwise. It reaches the
    // UI as a Version event for the same unit.
    EXPECT_EQ(to_qel_event(EngineEvent{EngineEvent::TextLinesDropped{"A", 1}}),
              wire::QelEvent(wire::event::Version{"A", "1 text line dropped"}));
    EXPECT_EQ(to_qel_event(EngineEvent{EngineEvent::TextLinesDropped{"A", 250000}}),
              wire::QelEvent(wire::event::Version{"A", "250000 text lines dropped"}));
}

} // namespace
} // namespace qel::api
