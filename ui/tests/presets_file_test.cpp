// The presets file's text: its layout to the byte, what loading keeps and
// skips and why it says it did not load whole, and values that the program
// cannot represent: they cost no preset, are reported when the preset is
// recalled, and go back to the file as they were written. Local time is
// UTC and the clock is fixed, so the file's text is exact.
#include "model/presets_file.h"
#include "support/sample_settings.h"

#include <ctime>
#include <gtest/gtest.h>

namespace qel::ui {
namespace {

// 2024-05-01 14:03:07 UTC plus the given microseconds.
std::chrono::system_clock::time_point at(long long micros, int year = 2024)
{
    // The std::tm starts all zero, and timegm reads its fields as UTC whatever TZ says, so the
    // result is fixed. tm_year counts from 1900 (2024 gives 124), and tm_mon counts from zero, so
    // 4 is May.
    std::tm utc{};
    utc.tm_year = year - 1900;
    utc.tm_mon = 4;
    utc.tm_mday = 1;
    utc.tm_hour = 14;
    utc.tm_min = 3;
    utc.tm_sec = 7;
    // from_time_t gives whole seconds, and the microseconds are added after it, so at(250000) is
    // 14:03:07.25, which the file writes as ".250".
    return std::chrono::system_clock::from_time_t(timegm(&utc)) + std::chrono::microseconds(micros);
}

// Byte comparison that names the first offset where the texts part.
::testing::AssertionResult sameBytes(const std::string& actual, const std::string& expected)
{
    // Equal texts pass at once. Otherwise the loop stops at the first byte that differs, or at the
    // end of the shorter text when one text begins the other.
    if (actual == expected) return ::testing::AssertionSuccess();
    std::size_t offset = 0;
    while (offset < actual.size() && offset < expected.size() && actual[offset] == expected[offset])
        ++offset;
    // substr(offset, 40) shows at most 40 bytes from where the texts part. When offset equals a
    // text's size it gives an empty string and does not throw, so the shorter text shows as "".
    return ::testing::AssertionFailure()
           << "first difference at byte " << offset << ": got \"" << actual.substr(offset, 40)
           << "\", expected \"" << expected.substr(offset, 40) << "\"";
}

// The names come back in preset order, so comparing them with an expected vector also checks their
// order and any duplicates.
std::vector<std::string> namesOf(const std::vector<Preset>& presets)
{
    std::vector<std::string> names;
    for (const Preset& preset : presets)
        names.push_back(preset.name);
    return names;
}

// The settings hold the parsed JSON of `settings`. As the "Kept as read" preset shows, its members
// are written back in the order given here, not sorted.
Preset preset(const std::string& name, const char* settings)
{
    return {name, PresetSettings(Json::parse(settings))};
}

class PresetsFileTest : public ::testing::Test {
protected:
    // Each test sets TZ to UTC, and tzset makes the C library read TZ again after setenv. Without
    // this, the local-time text of lastUpdated would move with the machine's zone.
    void SetUp() override
    {
        setenv("TZ", "UTC", 1);
        tzset();
    }
};

TEST_F(PresetsFileTest, TheFileIsWrittenByteForByte)
{
    EditedSettings edited = EditedSettings::fromBridge(testing::sampleSettings("Stage", 1), false);
    edited.chargeEdited = true;
    const std::vector<Preset> presets = {
        {"Stage \"A\"\n\u00e9", PresetSettings(edited.toJson())},
        {"Empty", PresetSettings()},
        preset("Kept as read", R"({"z": [], "a": 1.5, "m": null})"),
    };
    EXPECT_TRUE(sameBytes(encodePresetsFile(presets, at(250000)), R"({
  "presets": [
    {
      "name": "Stage \"A\"\n)"
                                                                  "\u00e9"
                                                                  R"(",
      "qel": {
        "voicePromptsEnable": "ON",
        "bootAnnounce": true,
        "delayMs": 120,
        "hphMode": "STEREO",
        "led": "ON",
        "charge": "ENABLED",
        "squelch": "MEDIUM",
        "abButton": "CHANNEL",
        "starButton": "ANNOUNCE",
        "compander": "ON",
        "batteryType": "NIMH",
        "encryption": "00A1B2",
        "audioEq": "FLAT",
        "gainBoost": false,
        "channels": [
          {
            "channelNumber": 1,
            "frequency": 216000,
            "delayEnable": false,
            "votingEnable": false,
            "channelEnable": true
          }
        ]
      }
    },
    {
      "name": "Empty",
      "qel": {}
    },
    {
      "name": "Kept as read",
      "qel": {
        "z": [],
        "a": 1.5,
        "m": null
      }
    }
  ],
  "lastUpdated": "2024-05-01T14:03:07.250"
})"));
    // With no presets the array is written as [] on one line, and a time on a whole second still
    // shows ".000".
    EXPECT_TRUE(
        sameBytes(encodePresetsFile({}, at(0)),
                  "{\n  \"presets\": [],\n  \"lastUpdated\": \"2024-05-01T14:03:07.000\"\n}"));
}

TEST_F(PresetsFileTest, LastUpdatedHasMicrosecondsOnlyWhenTheyAreNotZero)
{
    struct Case {
        std::chrono::system_clock::time_point time;
        const char* text;
    };
    // The fraction has three digits when the microseconds are a whole number of milliseconds, and
    // six otherwise. So 250000 gives .250, 250001 gives .250001, and 7 (in 1999) gives .000007.
    const Case cases[] = {
        {at(0), "2024-05-01T14:03:07.000"},          {at(250000), "2024-05-01T14:03:07.250"},
        {at(250001), "2024-05-01T14:03:07.250001"},  {at(999999), "2024-05-01T14:03:07.999999"},
        {at(7, 1999), "1999-05-01T14:03:07.000007"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(formatLastUpdated(c.time), c.text);
    // 23 is the 19 characters of date and time, the dot and three digits; 26 is the same with six
    // digits.
    EXPECT_EQ(formatLastUpdated(at(0)).size(), 23u);
    EXPECT_EQ(formatLastUpdated(at(1)).size(), 26u);
}

TEST_F(PresetsFileTest, LoadingKeepsWhatItCanAndSaysWhyItDidNotLoadWhole)
{
    using Kind = LoadProblem::Kind;
    struct Case {
        const char* what;
        std::string text;
        std::vector<std::string> names;
        Kind kind;
        std::size_t skipped = 0;
        std::size_t renamed = 0;
    };
    // skipped counts array items that are not presets. In the "items that are not presets" case,
    // the four skipped are the number name, the missing qel, the bare 3 and the array qel, while a
    // name written after qel is still read. renamed counts names replaced by U+FFFD. Bad values
    // inside settings leave the kind at None.
    const Case cases[] = {
        {"duplicate names kept in file order",
         R"({"presets": [{"name": "A", "qel": {}}, {"name": "A", "qel": {"delayMs": "x"}}], "lastUpdated": 5})",
         {"A", "A"},
         Kind::None},
        {"a number beyond a double's range costs no preset",
         R"({"presets":[{"name":"Stage A","qel":{}},{"name":"B","qel":{"delayMs":1e400}}]})",
         {"Stage A", "B"},
         Kind::None},
        {"a lone surrogate in a setting costs no preset",
         R"({"presets":[{"name":"A","qel":{"led":"\ud800"}},{"name":"B","qel":{}}]})",
         {"A", "B"},
         Kind::None},
        {"a name with a lone surrogate is shown with U+FFFD",
         R"({"presets":[{"name":"Stage\ud800","qel":{}},{"name":"B","qel":{}}]})",
         {"Stage\uFFFD", "B"},
         Kind::PartlyLoaded,
         0,
         1},
        {"a name that is not UTF-8 likewise",
         "{\"presets\": [{\"name\": \"\xff\", \"qel\": {}}]}",
         {"\uFFFD"},
         Kind::PartlyLoaded,
         0,
         1},
        {"a NUL in a name is kept",
         R"({"presets":[{"name":"A\u0000B","qel":{}}]})",
         {std::string("A\0B", 3)},
         Kind::None},
        {"items that are not presets are skipped",
         R"({"presets": [{"name": 5, "qel": {}}, {"name": "Keep", "qel": {}}, {"name": "NoQel"}, 3,
                         {"name": "Array", "qel": []}, {"qel": {}, "name": "Late name"}]})",
         {"Keep", "Late name"},
         Kind::PartlyLoaded,
         4},
        {"the last of a key written twice counts",
         R"({"presets": [{"name": "First", "qel": {}, "name": "Second"}, {"name": "X", "qel": {}, "qel": 3}]})",
         {"Second"},
         Kind::PartlyLoaded,
         1},
        {"escaped keys", R"({"pre\u0073ets": [{"n\u0061me": "E", "qel": {}}]})", {"E"}, Kind::None},
        {"an empty file", "", {}, Kind::NotJson},
        {"not JSON", "{\"presets\": [", {}, Kind::NotJson},
        {"a truncated preset",
         R"({"presets": [{"name": "A", "qel": {}}, {"name": "B", "q)",
         {},
         Kind::NotJson},
        {"text after the object", R"({"presets": []} x)", {}, Kind::NotJson},
        {"not an object", "[]", {}, Kind::NotPresets},
        {"no presets member", "{}", {}, Kind::NotPresets},
        {"presets not an array", R"({"presets": {}})", {}, Kind::NotPresets},
        {"a value nested too deep costs no preset",
         R"({"presets":[{"name":"A","qel":{}},{"name":"Deep","qel":{"x":)" + std::string(61, '[') +
             std::string(61, ']') + R"(}},{"name":"B","qel":{}}]})",
         {"A", "Deep", "B"},
         Kind::None},
        {"a name nested too deep is no name",
         R"({"presets":[{"name":)" + std::string(70, '[') + std::string(70, ']') +
             R"(,"qel":{}},{"name":"B","qel":{}}]})",
         {"B"},
         Kind::PartlyLoaded,
         1},
        {"a byte order mark", "\xef\xbb\xbf{\"presets\": []}", {}, Kind::None},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // skipped and renamed default to 0 in Case, so each case without them expects that no item
        // was dropped or renamed.
        const LoadedPresets loaded = decodePresetsFile(c.text);
        EXPECT_EQ(namesOf(loaded.presets), c.names);
        EXPECT_EQ(loaded.problem.kind, c.kind);
        EXPECT_EQ(loaded.problem.skipped, c.skipped);
        EXPECT_EQ(loaded.problem.renamed, c.renamed);
    }
    // offset is the byte where reading failed. In {"presets": [} the closing brace is at byte 13,
    // counting from 0 at the opening brace.
    EXPECT_EQ(decodePresetsFile("{\"presets\": [}").problem.offset, 13u);
}

// A value the program cannot represent is an unusable member when the
// preset is recalled, like a member of the wrong type, and the next save
// writes it back as it was written.
TEST_F(PresetsFileTest, OddValuesAreReportedOnRecallAndKeptAsWritten)
{
    const std::string text = R"({"presets": [{"name": "Odd", "qel": {
        "delayMs": 1e400, "led": "\ud800", "squelch": "LOW", "bootAnnounce": 1E2,
        "channels": [{"frequency": 1e999, "channelEnable": true}, {"frequency": 99999999999999999999, "delayEnable": true}]
    }}]})";
    const LoadedPresets loaded = decodePresetsFile(text);
    ASSERT_EQ(loaded.presets.size(), 1u);

    EditedSettings edited = EditedSettings::fromBridge(testing::sampleSettings("Stage", 2));
    // The names come back as bootAnnounce, delayMs, led, not in the order the file gives them.
    // Unusable channel frequencies do not appear in this list.
    const std::vector<std::string> unusable = edited.applyJson(loaded.presets[0].settings.toJson());
    EXPECT_EQ(unusable, (std::vector<std::string>{"bootAnnounce", "delayMs", "led"}));
    // Unusable members keep the values from the sample: delayMs stays 120, led stays ON and both
    // frequencies stay 216000 and 216025. The usable squelch LOW and channel 1's delayEnable are
    // applied.
    EXPECT_EQ(edited.delayMs, 120);
    EXPECT_EQ(edited.led, "ON");
    EXPECT_EQ(edited.squelch, "LOW");
    EXPECT_EQ(edited.channels[0].frequency, 216000);
    EXPECT_EQ(edited.channels[1].frequency, 216025);
    EXPECT_TRUE(edited.channels[1].delayEnable);

    // Each odd value must come back in its own spelling, for example 1E2 and not 100, so that
    // saving never rewrites what the program could not read.
    const std::string saved = encodePresetsFile(loaded.presets, std::chrono::system_clock::now());
    for (const char* written : {"\"delayMs\": 1e400", R"("led": "\ud800")", "\"bootAnnounce\": 1E2",
                                "\"frequency\": 1e999", "\"frequency\": 99999999999999999999"})
        EXPECT_NE(saved.find(written), std::string::npos) << written << " in\n" << saved;
    // Decoding the saved text gives presets equal to the ones loaded, so a save and reload loses
    // nothing.
    EXPECT_EQ(decodePresetsFile(saved).presets, loaded.presets);
}

// A member nested deeper than the reader gives events for is unusable like
// a value out of range: the preset's other members are usable, and the file
// keeps it as written. Beyond the cap it is written on one line, so that
// the file grows with the value, not with the square of its depth.
TEST_F(PresetsFileTest, ADeepMemberIsReportedOnRecallAndKeptAsWritten)
{
    // Each deep value is two million bytes. With two of them the check below allows the saved text
    // their raw size plus 64 KiB, which indenting a million levels line by line would far exceed.
    const std::size_t levels = 1000000;
    const std::string deep = std::string(levels, '[') + std::string(levels, ']');
    const std::string text = R"({"presets": [{"name": "Deep", "qel": {"led": )" + deep +
                             R"(, "squelch": "LOW", "channels": [{"frequency": 216100, "x": )" +
                             deep + R"(}]}}]})";
    const LoadedPresets loaded = decodePresetsFile(text);
    ASSERT_EQ(namesOf(loaded.presets), std::vector<std::string>{"Deep"});
    // Deep values cost no preset and raise no load problem.
    EXPECT_TRUE(loaded.problem.clean());

    EditedSettings edited = EditedSettings::fromBridge(testing::sampleSettings("Stage", 2));
    const std::vector<std::string> unusable = edited.applyJson(loaded.presets[0].settings.toJson());
    // Only led is listed: the deep x inside the channel is not, and that channel's frequency
    // 216100 still applies.
    EXPECT_EQ(unusable, std::vector<std::string>{"led"});
    EXPECT_EQ(edited.led, "ON");
    EXPECT_EQ(edited.squelch, "LOW");
    EXPECT_EQ(edited.channels[0].frequency, 216100);

    const std::string saved = encodePresetsFile(loaded.presets, std::chrono::system_clock::now());
    EXPECT_LT(saved.size(), 2 * deep.size() + 64 * 1024) << "the deep values stay compact";
    // The saved text holds an unbroken run of levels - 60 brackets each way. So at most the outer
    // 60 levels of a deep value are laid out on lines of their own.
    EXPECT_NE(saved.find(std::string(levels - 60, '[') + std::string(levels - 60, ']')),
              std::string::npos);
    EXPECT_EQ(decodePresetsFile(saved).presets, loaded.presets);
}

TEST_F(PresetsFileTest, SettingsReadBackAsTheyWereMade)
{
    const Json made = EditedSettings::fromBridge(testing::sampleSettings("Stage", 10)).toJson();
    EXPECT_EQ(PresetSettings(made).toJson(), made);
    // The text comparison also checks member order, which comparing the two values alone may not.
    EXPECT_EQ(PresetSettings(made).toJson().dump(), made.dump()) << "members in their order";

    // A key written twice counts once: its last value in its first place.
    const Json twice =
        PresetSettings::fromCompactText(R"({"led":"ON","delayMs":5,"led":"OFF"})").toJson();
    EXPECT_EQ(twice.dump(), R"({"led":"OFF","delayMs":5})");
    // Default settings give an empty object, which the file writes as {}, as the "Empty" preset
    // shows.
    EXPECT_EQ(PresetSettings().toJson(), Json::object());
}

} // namespace
} // namespace qel::ui
