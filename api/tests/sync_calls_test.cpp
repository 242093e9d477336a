// The four synchronous calls through the exported dispatcher, byte for byte
// where the UI depends on the exact layout. This program never starts the
// engine, so every answer here is also an answer given before start.
#include "byte_compare.h"
#include "qel_engine_harness.h"

#include <gtest/gtest.h>

namespace qel {
namespace {

using harness::Bytes;
using harness::call_sync;
using wire::CallId;

// call_sync sends no argument bytes and a data length of zero, and the whole reply is compared
// with its action byte included, because the UI reads these bytes exactly as they are.
TEST(SyncCalls, CoreVersionIsTheTextZeroPointOneZero)
{
    EXPECT_TRUE(
        test::same_bytes(call_sync(CallId::CoreVersion),
                         Bytes{0x00, 0x05, 0x00, 0x00, 0x00, 0x30, 0x2E, 0x31, 0x2E, 0x30}));
}

// These are the same two bytes that the codec test gets from success_reply(BuildFeatures{false}):
// the action byte and then the one flag, which is false.
TEST(SyncCalls, BuildFeaturesOfferNoRfMode)
{
    EXPECT_TRUE(test::same_bytes(call_sync(CallId::BuildFeatures), Bytes{0x00, 0x00}));
}

TEST(SyncCalls, SettingOptionsListTheLabelsInValueOrder)
{
    const Bytes reply = call_sync(CallId::SettingOptions);
    // This is EXPECT rather than ASSERT, so a size mismatch still lets the decode below report
    // which label list differs. The 336 bytes fix every label and its length.
    EXPECT_EQ(reply.size(), 336u);
    const auto options = harness::decode_payload<wire::SettingOptions>(harness::read_reply(reply),
                                                                       wire::read_setting_options);
    using Labels = std::vector<std::string>;
    EXPECT_EQ(options.voicePromptsEnable, (Labels{"OFF", "RIGHT", "LEFT", "CENTER"}));
    EXPECT_EQ(options.hphMode, (Labels{"MONO", "STEREO", "BALANCED"}));
    EXPECT_EQ(options.led, (Labels{"OFF", "ON", "DIM"}));
    EXPECT_EQ(options.charge, (Labels{"OFF", "SLOW", "FAST"}));
    EXPECT_EQ(options.squelch, (Labels{"HIGH", "MED", "LOW"}));
    EXPECT_EQ(options.buttons, (Labels{"OFF", "CHANNEL", "DELAY", "ANNOUNCE"}));
    EXPECT_EQ(options.rfMode, (Labels{"FM_ANALOG", "DIGITAL"}));
    EXPECT_EQ(options.compander, (Labels{"OFF", "COMPANDER1", "COMPANDER2"}));
    EXPECT_EQ(options.batteryType, (Labels{"NIMH", "ALKALINE", "LITHIUM"}));
    EXPECT_EQ(options.audioEq, (Labels{"NORMAL", "BOOST_LOW", "BOOST_HIGH"}));
}

TEST(SyncCalls, DefaultSettingsAreTheFactoryDefaults)
{
    const Bytes reply = call_sync(CallId::DefaultSettings);
    // ASSERT is used because the subspan below needs at least 70 bytes. 206 is 73 bytes of record
    // frame with all texts empty, plus 63 bytes of label text in the defaults, plus 70 bytes of
    // channels.
    ASSERT_EQ(reply.size(), 206u);
    // The ten 7-byte channels end the record; the first is 216025 kHz with
    // only channelEnable set.
    const std::size_t first_channel = reply.size() - 10 * 7;
    // 206 - 70 = 136 is the offset of the first channel.
    EXPECT_TRUE(test::same_bytes(std::span(reply).subspan(first_channel, 7),
                                 Bytes{0xD9, 0x4B, 0x03, 0x00, 0x00, 0x00, 0x01}));

    const auto settings =
        harness::decode_payload<wire::QelSettings>(harness::read_reply(reply), wire::read_settings);
    wire::QelSettings expected{
        .unitName = "",
        .unitSerialNum = 0,
        .voicePromptsEnable = "CENTER",
        .bootAnnounce = true,
        .delayMs = 0,
        .hphMode = "MONO",
        .led = "ON",
        .charge = "SLOW",
        .squelch = "LOW",
        .abButton = "CHANNEL",
        .starButton = "ANNOUNCE",
        .rfMode = "DIGITAL",
        .compander = "OFF",
        .batteryType = "NIMH",
        .encryption = "000000",
        .audioEq = "BOOST_LOW",
        .gainBoost = true,
        .minFreq = 192000,
        .maxFreq = 229975,
        .channels = {},
    };
    // Every channel is built with both middle flags false, so only the frequency and the enable
    // flag differ between channels.
    const std::vector<std::pair<std::uint32_t, bool>> channels{
        {216025, true},  {216425, false}, {216975, false}, {195000, false}, {198000, false},
        {201000, false}, {204000, false}, {207000, true},  {210000, false}, {216900, true}};
    for (const auto& [frequency, enabled] : channels)
        expected.channels.push_back({frequency, false, false, enabled});
    // The whole record is compared at once, so any field the decoder puts in the wrong place fails
    // here.
    EXPECT_EQ(settings, expected);
}

} // namespace
} // namespace qel
