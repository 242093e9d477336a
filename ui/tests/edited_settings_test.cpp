// EditedSettings on its own: the copy to and from the bridge record, the
// comparison with a unit, and the preset settings object in both directions.
// One sample unit record; each case changes what it is about.
#include "model/edited_settings.h"
#include "support/sample_settings.h"

#include <gtest/gtest.h>
#include <limits>

namespace qel::ui {
namespace {

using testing::sampleSettings;

TEST(EditedSettings, BridgeRoundTripSendsNoSerialNumberOrRange)
{
    const wire::QelSettings unit = sampleSettings();
    wire::QelSettings expected = unit;
    // A round trip through fromBridge and toBridge keeps every field except these three, which
    // toBridge always sends as zero; everything else in the sample must come back unchanged.
    expected.unitSerialNum = 0;
    expected.minFreq = 0;
    expected.maxFreq = 0;
    EXPECT_EQ(EditedSettings::fromBridge(unit).toBridge(), expected);
}

// Each case writes an out-of-range value into the int64 fields and checks the clamped wire value:
// anything above the field or below zero becomes the field's largest value.
TEST(EditedSettings, IntegersThatDoNotFitTheWireAreSentAsTheFieldsLargestValue)
{
    // The engine refuses both largest values (delay over 400 ms, frequency
    // outside every unit's range), so a hand-edited value never becomes some
    // other valid one.
    struct Case {
        const char* what;
        std::int64_t delay;
        std::int64_t frequency;
        std::uint16_t wireDelay;
        std::uint32_t wireFrequency;
    };
    // These are 65535 for the uint16 delay and 4294967295 for the uint32 frequency, the values
    // expected for every out-of-range case.
    constexpr auto kMaxDelay = std::numeric_limits<std::uint16_t>::max();
    constexpr auto kMaxFrequency = std::numeric_limits<std::uint32_t>::max();
    const Case cases[] = {
        {"in range", 400, 216025, 400, 216025},
        {"edges of the fields", 65535, 4294967295, kMaxDelay, kMaxFrequency},
        {"one past the fields", 65536, 4294967296, kMaxDelay, kMaxFrequency},
        {"negative", -5, -216025, kMaxDelay, kMaxFrequency},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh copy of the sample each case, so one case's edits never leak into the next.
        EditedSettings edited = EditedSettings::fromBridge(sampleSettings());
        edited.delayMs = c.delay;
        // Channel index 1 here, and index 9 and pop_back below, require the default sample to hold
        // at least ten channels.
        edited.channels[1].frequency = c.frequency;
        const wire::QelSettings sent = edited.toBridge();
        EXPECT_EQ(sent.delayMs, c.wireDelay);
        EXPECT_EQ(sent.channels[1].frequency, c.wireFrequency);
    }
}

// Only the unit's own settings, and the channels both lists have, take part in the comparison; the
// name, the charge and the channel count do not.
TEST(EditedSettings, DiffersFromComparesSettingsAndSharedChannelsOnly)
{
    struct Case {
        const char* what;
        void (*change)(EditedSettings&);
        bool differs;
    };
    const Case cases[] = {
        {"nothing", [](EditedSettings&) {}, false},
        {"unit name", [](EditedSettings& e) { e.unitName = "Other"; }, false},
        {"charge", [](EditedSettings& e) { e.charge = "DISABLED"; }, false},
        {"a channel beyond the unit's",
         [](EditedSettings& e) {
             // EditedChannel is built as {frequency, delayEnable, votingEnable, channelEnable},
             // the same order that preset_channels and the gap case below use.
             e.channels.push_back({216500, true, true, true});
         },
         false},
        {"a channel fewer", [](EditedSettings& e) { e.channels.pop_back(); }, false},
        {"voice prompts", [](EditedSettings& e) { e.voicePromptsEnable = "OFF"; }, true},
        {"boot announce", [](EditedSettings& e) { e.bootAnnounce = false; }, true},
        {"delay", [](EditedSettings& e) { e.delayMs = 121; }, true},
        {"squelch", [](EditedSettings& e) { e.squelch = "HIGH"; }, true},
        {"rf mode", [](EditedSettings& e) { e.rfMode = "FM_ANALOG"; }, true},
        {"encryption in lower case", [](EditedSettings& e) { e.encryption = "00a1b2"; }, true},
        {"gain boost", [](EditedSettings& e) { e.gainBoost = true; }, true},
        {"a frequency", [](EditedSettings& e) { e.channels[9].frequency += 5; }, true},
        {"a voting flag", [](EditedSettings& e) { e.channels[3].votingEnable = true; }, true},
    };
    const wire::QelSettings unit = sampleSettings();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EditedSettings edited = EditedSettings::fromBridge(unit);
        c.change(edited);
        EXPECT_EQ(edited.differsFrom(unit), c.differs);
    }
}

TEST(EditedSettings, RfModeIsNotComparedWhenTheBuildDoesNotOfferIt)
{
    const wire::QelSettings unit = sampleSettings();
    // The second argument false says the build does not offer RF mode, so rfMode drops out of the
    // comparison.
    EditedSettings edited = EditedSettings::fromBridge(unit, false);
    edited.rfMode = "FM_ANALOG";
    EXPECT_FALSE(edited.differsFrom(unit));
}

TEST(EditedSettings, ToJsonWritesTheMembersInTheirOrder)
{
    const EditedSettings edited = EditedSettings::fromBridge(sampleSettings("Stage", 2));
    // The dump has no unitName and no charge, since chargeEdited starts false; each channel
    // carries a 1-based channelNumber for its position.
    EXPECT_EQ(
        edited.toJson().dump(),
        R"({"voicePromptsEnable":"ON","bootAnnounce":true,"delayMs":120,"hphMode":"STEREO",)"
        R"("led":"ON","squelch":"MEDIUM","abButton":"CHANNEL","starButton":"ANNOUNCE",)"
        R"("rfMode":"DIGITAL","compander":"ON","batteryType":"NIMH","encryption":"00A1B2",)"
        R"("audioEq":"FLAT","gainBoost":false,"channels":[)"
        R"({"channelNumber":1,"frequency":216000,"delayEnable":false,"votingEnable":false,"channelEnable":true},)"
        R"({"channelNumber":2,"frequency":216025,"delayEnable":false,"votingEnable":false,"channelEnable":false}]})");
}

TEST(EditedSettings, ToJsonHasChargeOnlyOnceEditedAndRfModeOnlyWhenOffered)
{
    EditedSettings edited = EditedSettings::fromBridge(sampleSettings(), false);
    // Without an edit, neither charge nor rfMode appears in the preset object.
    EXPECT_FALSE(edited.toJson().contains("charge"));
    EXPECT_FALSE(edited.toJson().contains("rfMode"));
    edited.chargeEdited = true;
    const Json object = edited.toJson();
    ASSERT_TRUE(object.contains("charge"));
    // Between "led" and "squelch".
    EXPECT_EQ(std::next(object.find("led")).key(), "charge");
    EXPECT_EQ(std::next(object.find("charge")).key(), "squelch");
}

// applyJson returns the names of members that have the wrong JSON type, in the fixed order it
// reads the fields rather than the order in the text, and leaves those fields untouched.
TEST(EditedSettings, ApplyJsonTakesUsableMembersAndReportsWrongTypesInReadingOrder)
{
    struct Case {
        const char* what;
        const char* json;
        std::vector<std::string> unusable;
        void (*expect)(const EditedSettings& before, const EditedSettings& after);
    };
    const Case cases[] = {
        {"missing keys are silent",
         R"({})",
         {},
         [](const EditedSettings& before, const EditedSettings& after) {
             EXPECT_EQ(after, before);
         }},
        {"a string delay and a null LED",
         R"({"led": null, "delayMs": "5"})",
         {"delayMs", "led"},
         [](const EditedSettings& before, const EditedSettings& after) {
             EXPECT_EQ(after, before);
         }},
        {"every kind taken",
         R"({"voicePromptsEnable":"OFF","bootAnnounce":false,"delayMs":-7,"encryption":"zz","gainBoost":true})",
         {},
         [](const EditedSettings&, const EditedSettings& after) {
             EXPECT_EQ(after.voicePromptsEnable, "OFF");
             EXPECT_FALSE(after.bootAnnounce);
             EXPECT_EQ(after.delayMs, -7); // not validated here
             EXPECT_EQ(after.encryption, "zz");
             EXPECT_TRUE(after.gainBoost);
         }},
        {"an integer is written without fraction or exponent",
         R"({"delayMs": 5.0, "bootAnnounce": 1})",
         {"bootAnnounce", "delayMs"},
         [](const EditedSettings& before, const EditedSettings& after) {
             EXPECT_EQ(after, before);
         }},
        {"an exponent is not an integer either",
         R"({"delayMs": 1e2})",
         {"delayMs"},
         [](const EditedSettings& before, const EditedSettings& after) {
             EXPECT_EQ(after, before);
         }},
        {"a huge integer is kept as large as it can be",
         R"({"delayMs": 18446744073709551615})",
         {},
         [](const EditedSettings&, const EditedSettings& after) {
             // 18446744073709551615 is the largest uint64; it is clamped to the largest int64,
             // 9223372036854775807, not reported.
             EXPECT_EQ(after.delayMs, std::numeric_limits<std::int64_t>::max());
         }},
        {"a usable charge marks the charge as edited",
         R"({"charge": "DISABLED"})",
         {},
         [](const EditedSettings&, const EditedSettings& after) {
             EXPECT_EQ(after.charge, "DISABLED");
             // Only a string charge that was actually taken sets chargeEdited, which later puts
             // charge into toJson.
             EXPECT_TRUE(after.chargeEdited);
         }},
        {"an unusable charge does not",
         R"({"charge": false})",
         {"charge"},
         [](const EditedSettings&, const EditedSettings& after) {
             EXPECT_FALSE(after.chargeEdited);
         }},
        {"channels that are not an array",
         R"({"channels": {}, "gainBoost": "yes"})",
         {"gainBoost", "channels"},
         [](const EditedSettings& before, const EditedSettings& after) {
             EXPECT_EQ(after, before);
         }},
        {"every wrong member, in reading order",
         R"({"channels":0,"gainBoost":0,"audioEq":0,"encryption":0,"batteryType":0,"compander":0,"rfMode":0,)"
         R"("starButton":0,"abButton":0,"squelch":0,"charge":0,"led":0,"hphMode":0,"delayMs":"0",)"
         R"("bootAnnounce":0,"voicePromptsEnable":0})",
         {"voicePromptsEnable", "bootAnnounce", "delayMs", "hphMode", "led", "charge", "squelch",
          "abButton", "starButton", "rfMode", "compander", "batteryType", "encryption", "audioEq",
          "gainBoost", "channels"},
         [](const EditedSettings& before, const EditedSettings& after) {
             EXPECT_EQ(after, before);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const EditedSettings before = EditedSettings::fromBridge(sampleSettings());
        // after starts as an exact copy, so EXPECT_EQ(after, before) proves that nothing at all
        // was taken.
        EditedSettings after = before;
        EXPECT_EQ(after.applyJson(Json::parse(c.json)), c.unusable);
        c.expect(before, after);
    }
}

TEST(EditedSettings, ApplyJsonIgnoresRfModeWhenTheBuildDoesNotOfferIt)
{
    EditedSettings edited = EditedSettings::fromBridge(sampleSettings(), false);
    // When RF mode is not offered, rfMode is neither reported for a wrong type nor taken when
    // well-formed.
    EXPECT_TRUE(edited.applyJson(Json::parse(R"({"rfMode": 5})")).empty());
    EXPECT_TRUE(edited.applyJson(Json::parse(R"({"rfMode": "FM_ANALOG"})")).empty());
    EXPECT_EQ(edited.rfMode, "DIGITAL");
}

// Channel objects: position decides, the list grows but never shrinks.
TEST(EditedSettings, ApplyJsonChannels)
{
    // One channel object with the given frequency and all three flags set to `on`.
    const auto channel = [](int frequency, bool on = true) {
        return Json{{"frequency", frequency},
                    {"delayEnable", on},
                    {"votingEnable", on},
                    {"channelEnable", on}};
    };
    const auto channels_of = [](const std::vector<Json>& items) {
        Json object = Json::object();
        object["channels"] = items;
        return object;
    };
    struct Case {
        const char* what;
        std::size_t editedCount;
        std::vector<Json> items;
        std::vector<EditedChannel> expected; // the whole list afterwards
    };
    // Frequencies 200000, 200005, … 200035; eleven continues the same way up to 200050.
    std::vector<Json> eight;
    for (int i = 0; i < 8; ++i)
        eight.push_back(channel(200000 + i * 5));
    std::vector<Json> eleven;
    for (int i = 0; i < 11; ++i)
        eleven.push_back(channel(200000 + i * 5));

    const auto sample_channels = [](std::size_t count) {
        return EditedSettings::fromBridge(sampleSettings("Stage", count)).channels;
    };
    // The channels that `channel(200000 + i * 5)` objects produce, all flags on.
    const auto preset_channels = [](int count) {
        std::vector<EditedChannel> list;
        for (int i = 0; i < count; ++i)
            list.push_back({200000 + i * 5, true, true, true});
        return list;
    };

    // Only the first eight channels are replaced; channels 9 and 10 keep the unit's values.
    std::vector<EditedChannel> eight_on_ten = preset_channels(8);
    eight_on_ten.push_back(sample_channels(10)[8]);
    eight_on_ten.push_back(sample_channels(10)[9]);

    // Channel 9 is added at 0 kHz, and its object (with no frequency of
    // its own) applies to it.
    std::vector<EditedChannel> gap = sample_channels(8);
    gap.push_back({0, false, false, true});
    gap.push_back({216225, true, true, true});

    std::vector<EditedChannel> both = sample_channels(8);
    both.push_back({216200, true, true, true});
    both.push_back({216225, true, true, true});

    // The first object moves to channel 1 despite channelNumber 5 and takes only frequency 100;
    // the second takes only delayEnable, since votingEnable 1 is not a boolean.
    std::vector<EditedChannel> partial = sample_channels(10);
    partial[0].frequency = 100; // members of other types are ignored silently
    partial[1].delayEnable = true;

    // The float frequency is skipped, but the same object's channelEnable false is still applied
    // to channel 1.
    std::vector<EditedChannel> float_frequency = sample_channels(10);
    float_frequency[0].channelEnable = false;

    const Case cases[] = {
        {"8 objects on 10 channels leave 9 and 10 alone", 10, eight, eight_on_ten},
        {"objects 9 and 10 with frequencies extend 8 channels",
         8,
         {Json(1), Json(1), Json(1), Json(1), Json(1), Json(1), Json(1), Json(1), channel(216200),
          channel(216225)},
         both},
        {"only object 10 with a frequency: channel 9 is added at 0 kHz",
         8,
         {Json(1), Json(1), Json(1), Json(1), Json(1), Json(1), Json(1), Json(1),
          Json{{"channelEnable", true}}, channel(216225)},
         gap},
        {"an eleventh object is ignored", 10, eleven, preset_channels(10)},
        {"216025.0 is not an integer frequency, and is not reported",
         10,
         {Json{{"frequency", 216025.0}, {"channelEnable", false}}},
         float_frequency},
        {"channelNumber does not move an object, wrong member types are skipped",
         10,
         {Json{{"channelNumber", 5}, {"frequency", 100}, {"delayEnable", "yes"}},
          Json{{"delayEnable", true}, {"votingEnable", 1}}},
         partial},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EditedSettings edited = EditedSettings::fromBridge(sampleSettings("Stage", c.editedCount));
        // Channel problems never show up in the report; every case expects an empty list.
        EXPECT_TRUE(edited.applyJson(channels_of(c.items)).empty());
        EXPECT_EQ(edited.channels, c.expected);
    }
}

TEST(EditedSettings, ApplyingItsOwnJsonChangesNothing)
{
    for (const bool rf_mode : {true, false}) {
        EditedSettings edited = EditedSettings::fromBridge(sampleSettings(), rf_mode);
        edited.chargeEdited = true;
        // With chargeEdited set and one channel fewer, toJson includes charge and a shorter list;
        // applying it back must reproduce the object exactly for both RF mode settings.
        edited.channels.pop_back();
        EditedSettings copy = edited;
        EXPECT_TRUE(copy.applyJson(edited.toJson()).empty());
        EXPECT_EQ(copy, edited);
    }
}

// A hand-edited preset recalled twice gives the same channels: how far
// the list grows is decided before any object is applied, so an object
// without a frequency beyond the unit's channels is treated the same way
// both times.
TEST(EditedSettings, RecallingTheSamePresetTwiceGivesTheSameChannels)
{
    // The first object has no frequency and the second has 480000, so the list must grow to two
    // whatever the unit held.
    const Json preset =
        Json::parse(R"({"channels":[{"channelEnable":true},{"frequency":480000}]})");
    // With zero channels, channel 1 is created by growth and takes only channelEnable true; a
    // second recall must find the same two channels.
    for (const std::size_t unitChannels : {0u, 1u, 2u}) {
        SCOPED_TRACE(unitChannels);
        EditedSettings edited = EditedSettings::fromBridge(sampleSettings("Stage", unitChannels));
        edited.applyJson(preset);
        const std::vector<EditedChannel> once = edited.channels;
        edited.applyJson(preset);
        EXPECT_EQ(edited.channels, once);
        ASSERT_EQ(once.size(), 2u);
        EXPECT_TRUE(once[0].channelEnable);
        EXPECT_EQ(once[1].frequency, 480000);
    }
}

} // namespace
} // namespace qel::ui
