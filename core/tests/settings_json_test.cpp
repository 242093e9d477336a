// Tests of the JSON forms of settings. The pretty text is compared byte for
// byte with texts written out here by hand, so that a change in the JSON
// library's layout or escaping cannot pass unnoticed.
#include "settings/settings_json.h"
#include "settings_fixture.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace qel {
namespace {

using testing_fixture::sample_settings;

// Shows the first differing position, since a whole text in one failure line
// hides a single wrong blank.
::testing::AssertionResult same_text(const std::string& actual, const std::string& expected)
{
    // Scanning only up to the shorter length keeps every index inside both strings; a text that is
    // a prefix of the other gets through this loop and is caught by the length check below.
    const std::size_t common = std::min(actual.size(), expected.size());
    for (std::size_t i = 0; i < common; ++i) {
        if (actual[i] != expected[i]) {
            // substr clips at the end of a string, so a difference near the end shows fewer than
            // 40 characters of each side.
            return ::testing::AssertionFailure()
                   << "first difference at offset " << i << "\n--- got from there:\n"
                   << actual.substr(i, 40) << "\n--- expected:\n"
                   << expected.substr(i, 40);
        }
    }
    // Reached only when all shared positions match, so one text is a prefix of the other; for "ab"
    // against "abc" the message reads length 2, expected 3, and the longer one goes on with "c".
    if (actual.size() != expected.size()) {
        return ::testing::AssertionFailure()
               << "length " << actual.size() << ", expected " << expected.size()
               << "; the longer one goes on with: "
               << (actual.size() > expected.size() ? actual : expected).substr(common);
    }
    return ::testing::AssertionSuccess();
}

// The fixture's hex values appear here in decimal (0x01020304 is 16909060, 0xABCDEF is 11259375,
// 0xDEADBEEF is 3735928559). Members follow the declared order of Settings, not sorted order, with
// a two-space indent and no newline after the closing brace.
TEST(SettingsPrettyJson, LaysOutATwoChannelRecord)
{
    const std::string expected = "{\n"
                                 "  \"unitName\": \"Stage-Left_7\",\n"
                                 "  \"unitSerialNum\": 16909060,\n"
                                 "  \"structVer\": 3,\n"
                                 "  \"voicePromptsEnable\": \"CENTER\",\n"
                                 "  \"bootAnnounce\": true,\n"
                                 "  \"delayMs\": 250,\n"
                                 "  \"hphMode\": \"BALANCED\",\n"
                                 "  \"led\": \"DIM\",\n"
                                 "  \"charge\": \"SLOW\",\n"
                                 "  \"squelch\": \"LOW\",\n"
                                 "  \"abButton\": \"ANNOUNCE\",\n"
                                 "  \"starButton\": \"DELAY\",\n"
                                 "  \"rfMode\": \"DIGITAL\",\n"
                                 "  \"compander\": \"COMPANDER2\",\n"
                                 "  \"batteryType\": \"ALKALINE\",\n"
                                 "  \"encryption\": 11259375,\n"
                                 "  \"audioEq\": \"BOOST_LOW\",\n"
                                 "  \"gainBoost\": true,\n"
                                 "  \"minFreq\": 192000,\n"
                                 "  \"maxFreq\": 229975,\n"
                                 "  \"curPresetIndex\": 4,\n"
                                 "  \"hpCompressor\": 6,\n"
                                 "  \"reserved51\": 7,\n"
                                 "  \"reserved60\": 3735928559,\n"
                                 "  \"channels\": [\n"
                                 "    {\n"
                                 "      \"frequency\": 216025,\n"
                                 "      \"channelNumber\": 1,\n"
                                 "      \"delayEnable\": true,\n"
                                 "      \"votingEnable\": false,\n"
                                 "      \"channelEnable\": true\n"
                                 "    },\n"
                                 "    {\n"
                                 "      \"frequency\": 200000,\n"
                                 "      \"channelNumber\": 2,\n"
                                 "      \"delayEnable\": false,\n"
                                 "      \"votingEnable\": true,\n"
                                 "      \"channelEnable\": false\n"
                                 "    }\n"
                                 "  ]\n"
                                 "}";
    // Any wrong blank, comma or key order fails with its offset rather than a dump of both texts.
    EXPECT_TRUE(same_text(sample_settings().to_pretty_json(), expected));
}

TEST(SettingsPrettyJson, WritesNoChannelsAsAnEmptyArray)
{
    Settings settings = sample_settings();
    // With no channels, the array must print as [] on the key's line rather than as an opened and
    // closed block.
    settings.channels.clear();
    const std::string text = settings.to_pretty_json();
    // Only the end of the text is compared, so the check does not depend on the members before
    // reserved60.
    const std::string tail = "  \"reserved60\": 3735928559,\n  \"channels\": []\n}";
    // Guards the subtraction below: a text shorter than the tail would make the start offset wrap
    // around and substr would throw.
    ASSERT_GE(text.size(), tail.size());
    EXPECT_TRUE(same_text(text.substr(text.size() - tail.size()), tail));
}

TEST(SettingsPrettyJson, EscapesTheName)
{
    // Each case pairs the raw name with what must stand between the quotes in the output.
    struct Case {
        const char* name;
        std::string unit_name;
        std::string written; // between the quotes
    };
    const Case cases[] = {
        {"quote and backslash", "a\"b\\c", "a\\\"b\\\\c"},
        {"short escapes", "\b\t\n\f\r", "\\b\\t\\n\\f\\r"},
        {"other controls in lower-case hex", std::string("\x00\x01\x1B\x1F", 4),
         "\\u0000\\u0001\\u001b\\u001f"},
        {"DEL and slash unchanged", "\x7F/", "\x7F/"},
        {"replacement character unchanged", "x\xEF\xBF\xBDy", "x\xEF\xBF\xBDy"},
        {"non-ASCII unchanged", "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x8E\xA4",
         "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x8E\xA4"},
        // Not from a decoded record, but printing must not fail on it.
        {"invalid UTF-8 replaced",
         "a\xFF"
         "b",
         "a\xEF\xBF\xBD"
         "b"},
    };
    // A default record with only the name set is enough, since unitName is the first member and
    // its line ends where "unitSerialNum" begins.
    for (const Case& c : cases) {
        Settings settings;
        settings.unitName = c.unit_name;
        const std::string text = settings.to_pretty_json();
        // Ending the prefix at the next key also proves the escaped name is closed by exactly one
        // quote and a comma.
        const std::string line = "{\n  \"unitName\": \"" + c.written + "\",\n  \"unitSerialNum\"";
        EXPECT_TRUE(same_text(text.substr(0, line.size()), line)) << c.name;
    }
}

// Unknown values next to labels: every enumerated member shows which one it is.
Settings settings_with_unknowns()
{
    // Four enumerated members get values outside their labels while led and starButton keep
    // theirs, so each member is printed by its own kind rather than all one way.
    Settings settings = sample_settings();
    settings.squelch = Squelch::unknown(33);
    settings.abButton = ButtonFunction::unknown(4);
    settings.rfMode = RfMode::unknown(2);
    settings.hphMode = HphMode::unknown(7);
    return settings;
}

TEST(SettingsPrettyJson, WritesUnknownValuesAsBareNumbers)
{
    const std::string text = settings_with_unknowns().to_pretty_json();
    // The labelled lines sit between the unknown ones to show that a bare number in one member
    // does not turn its neighbours into numbers.
    for (const char* line :
         {"  \"hphMode\": 7,\n", "  \"led\": \"DIM\",\n", "  \"squelch\": 33,\n",
          "  \"abButton\": 4,\n", "  \"starButton\": \"DELAY\",\n", "  \"rfMode\": 2,\n"}) {
        EXPECT_NE(text.find(line), std::string::npos) << line;
    }
}

TEST(SettingsJsonValue, HoldsTheSameMembersAsNumbersAndLabels)
{
    // The value form must agree with the pretty text: unknowns as numbers, labels as strings, hex
    // fields as plain integers.
    const nlohmann::json value = settings_with_unknowns().to_json_value();
    EXPECT_EQ(value["hphMode"], 7);
    EXPECT_EQ(value["squelch"], 33);
    EXPECT_EQ(value["abButton"], 4);
    EXPECT_EQ(value["rfMode"], 2);
    EXPECT_EQ(value["starButton"], "DELAY");
    EXPECT_EQ(value["led"], "DIM");
    EXPECT_EQ(value["encryption"], 11259375);
    EXPECT_EQ(value["unitName"], "Stage-Left_7");
    EXPECT_EQ(value["channels"][1]["votingEnable"], true);
    // Reading the pretty text back gives exactly the value: same members,
    // same kinds, escapes undone.
    EXPECT_EQ(nlohmann::json::parse(settings_with_unknowns().to_pretty_json()), value);
}

TEST(SettingsJsonValue, VisitsKeysInByteOrder)
{
    // Iteration over the value yields keys in byte order, unlike the declared order of the pretty
    // text.
    const nlohmann::json value = sample_settings().to_json_value();
    std::vector<std::string> keys;
    for (const auto& item : value.items())
        keys.push_back(item.key());
    // Byte order puts upper case first, so "hpCompressor" precedes "hphMode" (C before h) and
    // "unitName" precedes "unitSerialNum" (N before S).
    const std::vector<std::string> expected = {
        "abButton",   "audioEq",      "batteryType",    "bootAnnounce",  "channels",
        "charge",     "compander",    "curPresetIndex", "delayMs",       "encryption",
        "gainBoost",  "hpCompressor", "hphMode",        "led",           "maxFreq",
        "minFreq",    "reserved51",   "reserved60",     "rfMode",        "squelch",
        "starButton", "structVer",    "unitName",       "unitSerialNum", "voicePromptsEnable"};
    EXPECT_EQ(keys, expected);

    std::vector<std::string> channel_keys;
    // Channel objects follow the same byte ordering as the top-level record.
    for (const auto& item : value["channels"][0].items())
        channel_keys.push_back(item.key());
    EXPECT_EQ(channel_keys, (std::vector<std::string>{"channelEnable", "channelNumber",
                                                      "delayEnable", "frequency", "votingEnable"}));
}

TEST(SettingsJsonValue, DiffersOnlyInTheChangedMember)
{
    Settings other = sample_settings();
    other.curPresetIndex = 5;
    // The JSON diff produces one patch operation per changed leaf, so a single changed member must
    // yield exactly one replace.
    const nlohmann::json patch =
        nlohmann::json::diff(sample_settings().to_json_value(), other.to_json_value());
    // The path is a JSON Pointer to the top-level member; any other member differing would add a
    // further operation.
    EXPECT_EQ(patch, nlohmann::json::parse(
                         R"([{"op": "replace", "path": "/curPresetIndex", "value": 5}])"));
}

TEST(ButtonJson, WritesLabelsAsStringsAndUnknownAsNumber)
{
    // Labels come out as upper-case quoted strings, while an out-of-range byte such as 200 comes
    // out as a bare number.
    EXPECT_EQ(button_to_json(ButtonFunctionLabel::Off).dump(), "\"OFF\"");
    EXPECT_EQ(button_to_json(ButtonFunctionLabel::Channel).dump(), "\"CHANNEL\"");
    EXPECT_EQ(button_to_json(ButtonFunctionLabel::Announce).dump(), "\"ANNOUNCE\"");
    EXPECT_EQ(button_to_json(ButtonFunction::unknown(200)).dump(), "200");
}

TEST(ButtonJson, ParsesLabelsInAnyLetterCaseOnly)
{
    struct Case {
        const char* text;
        std::optional<ButtonFunction> expected;
    };
    // Letter case is ignored, but the whole text must match a label exactly: no trimming of
    // blanks, no prefixes or longer words, and a digit string is rejected rather than read as an
    // unknown value.
    const Case cases[] = {
        {"ANNOUNCE", ButtonFunctionLabel::Announce},
        {"announce", ButtonFunctionLabel::Announce},
        {"AnNoUnCe", ButtonFunctionLabel::Announce},
        {"off", ButtonFunctionLabel::Off},
        {"Channel", ButtonFunctionLabel::Channel},
        {"DELAY", ButtonFunctionLabel::Delay},
        {"", std::nullopt},
        {"ANNOUNCE ", std::nullopt},
        {" OFF", std::nullopt},
        {"3", std::nullopt},
        {"ANNOUNC", std::nullopt},
        {"ANNOUNCEE", std::nullopt},
    };
    // The case text is quoted in the failure message so that leading or trailing blanks stay
    // visible.
    for (const Case& c : cases)
        EXPECT_EQ(parse_button(c.text), c.expected) << '"' << c.text << '"';
}

} // namespace
} // namespace qel
