// Frame building and decoding, and the stale partial frame rule. Each decode
// case feeds bytes to a fresh decoder and checks the frames, what stays
// buffered and the dropped count, since a fault in the search usually shows
// in one of the three rather than in the frames alone.
#include "frame/frame.h"
#include "frame/stale_frame.h"

#include <cstdint>
#include <gtest/gtest.h>
#include <stdexcept>
#include <string>
#include <vector>

namespace qel {
namespace {

using Bytes = std::vector<std::uint8_t>;

const Bytes kRequest{0xAA, 0x2E, 0x04, 0x00, 0x00, 0x80, 0x44, 0x33, 0x22, 0x11};
const Bytes kNoise{0x1B, 0x5B, 0x30, 0x6D, 0x0D, 0x0D};

Bytes concat(std::initializer_list<Bytes> parts)
{
    Bytes all;
    for (const auto& part : parts)
        all.insert(all.end(), part.begin(), part.end());
    return all;
}

// A candidate with the given header bytes and a checksum that matches.
Bytes framed(std::uint8_t cmd, std::uint8_t src, std::uint8_t dst, const Bytes& payload)
{
    return Frame::encode(cmd, src, dst, payload);
}

TEST(FrameEncode, SettingsRequestIsTheFixedTenBytes)
{
    EXPECT_EQ(Frame::encode(kCommandSettings, 0, 0, kSettingsRequestPayload), kRequest);
}

TEST(FrameEncode, EmptyPayload)
{
    EXPECT_EQ(Frame::encode(kCommandText, 0, 0, {}), (Bytes{0xAA, 0x20, 0x00, 0x00, 0x00, 0x20}));
}

TEST(FrameEncode, ChecksumCoversHeaderAndPayloadButNotSync)
{
    // 0x01 + 0x02 + 0x03 + 0x04 + 0xFF = 0x109: only the low byte is kept.
    EXPECT_EQ(Frame::encode(0x04, 0x02, 0x03, Bytes{0xFF}),
              (Bytes{0xAA, 0x09, 0x01, 0x02, 0x03, 0x04, 0xFF}));
}

TEST(FrameEncode, LargestPayloadRoundTrips)
{
    Bytes payload(kFrameMaxPayload);
    for (std::size_t i = 0; i < payload.size(); ++i)
        payload[i] = static_cast<std::uint8_t>(i * 7);
    const Bytes bytes = Frame::encode(kCommandSettings, 0, 0xFF, payload);
    ASSERT_EQ(bytes.size(), 261u);

    FrameDecoder decoder;
    const auto frames = decoder.decode(bytes);
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(frames[0], (Frame{payload, 0x00, 0xFF, kCommandSettings}));
    EXPECT_EQ(decoder.buffered(), 0u);
}

TEST(FrameEncode, OversizedPayloadIsALogicError)
{
    const Bytes payload(kFrameMaxPayload + 1);
    try {
        (void)Frame::encode(kCommandSettings, 0, 0, payload);
        FAIL() << "a 256-byte payload was framed";
    } catch (const std::logic_error& error) {
        EXPECT_STREQ(error.what(), "frame size");
    }
}

struct DecodeCase {
    std::string name;
    Bytes input;
    std::vector<Frame> frames;
    std::size_t buffered = 0;
    std::uint64_t dropped = 0;
};

const Frame kRequestFrame{{0x44, 0x33, 0x22, 0x11}, 0x00, 0x00, kCommandSettings};
const Frame kEmptyText{{}, 0x00, 0x00, kCommandText};

// A corrupted candidate (length 4, checksum 0xFF) whose bytes hold the start
// of a valid request.
const Bytes kCorruptAroundRequest = concat({{0xAA, 0xFF, 0x04}, kRequest});

std::vector<DecodeCase> decode_cases()
{
    return {
        {"Nothing", {}, {}, 0, 0},
        {"NoiseWithoutSync", kNoise, {}, 0, 0},
        {"SettingsRequest", kRequest, {kRequestFrame}, 0, 0},
        {"EmptyTextFrame", {0xAA, 0x20, 0x00, 0x00, 0x00, 0x20}, {kEmptyText}, 0, 0},
        {"NoiseBeforeFrame", concat({kNoise, kRequest}), {kRequestFrame}, 0, 0},
        {"TwoFramesInOrder",
         concat({kRequest, framed(kCommandText, 0, 0, {})}),
         {kRequestFrame, kEmptyText},
         0,
         0},
        {"FrameThenPartialOne", concat({kRequest, {0xAA, 0x2E, 0x04}}), {kRequestFrame}, 3, 0},
        {"NoiseBeforePartialIsDropped", concat({kNoise, {0xAA, 0x2E}}), {}, 2, 0},
        {"WrongChecksum", {0xAA, 0x2F, 0x04, 0x00, 0x00, 0x80, 0x44, 0x33, 0x22, 0x11}, {}, 0, 1},
        {"WrongChecksumThenValidFrame",
         concat({{0xAA, 0x2F, 0x04, 0x00, 0x00, 0x80, 0x44, 0x33, 0x22, 0x11}, kRequest}),
         {kRequestFrame},
         0,
         1},
        {"FrameStartingInsideCorruptCandidate", kCorruptAroundRequest, {kRequestFrame}, 0, 1},
        // The refusal rule: a command of 0x6F or more from source 1 to 15 is
        // no frame and is not counted.
        {"RefusedSource3", {0xAA, 0x31, 0x04, 0x03, 0x00, 0x80, 0x44, 0x33, 0x22, 0x11}, {}, 0, 0},
        {"RefusedSource1Command6F", framed(0x6F, 1, 0, {0x01}), {}, 0, 0},
        {"RefusedSource15CommandFF", framed(0xFF, 15, 0, {}), {}, 0, 0},
        {"RefusedBeforeValidFrame",
         concat({framed(0x80, 3, 0, {1, 2}), kRequest}),
         {kRequestFrame},
         0,
         0},
        {"Source0IsAccepted", framed(0x80, 0, 0, {0x44, 0x33, 0x22, 0x11}), {kRequestFrame}, 0, 0},
        {"Source16IsAccepted",
         framed(0x80, 16, 0, {0x44, 0x33, 0x22, 0x11}),
         {Frame{{0x44, 0x33, 0x22, 0x11}, 16, 0, 0x80}},
         0,
         0},
        {"Command6EFromSource3IsAccepted",
         framed(0x6E, 3, 0, {0x44, 0x33, 0x22, 0x11}),
         {Frame{{0x44, 0x33, 0x22, 0x11}, 3, 0, 0x6E}},
         0,
         0},
        // Only five header bytes: the rule cannot be applied yet.
        {"RefusableHeaderStillIncomplete", {0xAA, 0x31, 0x04, 0x03, 0x00}, {}, 5, 0},
    };
}

class FrameDecode : public testing::TestWithParam<DecodeCase> {};

TEST_P(FrameDecode, FindsCheckedFrames)
{
    const DecodeCase& c = GetParam();
    FrameDecoder decoder;
    EXPECT_EQ(decoder.decode(c.input), c.frames);
    EXPECT_EQ(decoder.buffered(), c.buffered);
    EXPECT_EQ(decoder.dropped(), c.dropped);
}

INSTANTIATE_TEST_SUITE_P(Cases, FrameDecode, testing::ValuesIn(decode_cases()),
                         [](const auto& info) { return info.param.name; });

TEST(FrameDecoder, OneBytePerCallGivesTheFrameOnlyAtTheLastByte)
{
    FrameDecoder decoder;
    for (std::size_t i = 0; i + 1 < kRequest.size(); ++i) {
        EXPECT_TRUE(decoder.decode(std::span(kRequest).subspan(i, 1)).empty()) << "byte " << i;
        EXPECT_EQ(decoder.buffered(), i + 1);
    }
    EXPECT_EQ(decoder.decode(std::span(kRequest).last(1)), std::vector{kRequestFrame});
    EXPECT_EQ(decoder.buffered(), 0u);
}

TEST(FrameDecoder, PartialFrameCompletedByLaterCallAmongMoreFrames)
{
    const Bytes stream =
        concat({kNoise, kRequest, framed(kCommandText, 0, 0, {'Q', 'E', 'L'}), kRequest});
    const std::vector<Frame> expected{kRequestFrame, Frame{{'Q', 'E', 'L'}, 0, 0, kCommandText},
                                      kRequestFrame};
    for (std::size_t split = 0; split <= stream.size(); ++split) {
        FrameDecoder decoder;
        auto frames = decoder.decode(std::span(stream).first(split));
        const auto rest = decoder.decode(std::span(stream).subspan(split));
        frames.insert(frames.end(), rest.begin(), rest.end());
        EXPECT_EQ(frames, expected) << "split at " << split;
        EXPECT_EQ(decoder.buffered(), 0u) << "split at " << split;
    }
}

TEST(FrameDecoder, WrongChecksumIsCountedAgainOnEachCall)
{
    FrameDecoder decoder;
    const Bytes bad{0xAA, 0x2F, 0x04, 0x00, 0x00, 0x80, 0x44, 0x33, 0x22, 0x11};
    (void)decoder.decode(bad);
    (void)decoder.decode(bad);
    EXPECT_EQ(decoder.dropped(), 2u);
}

TEST(FrameDecoder, DiscardFirstByte)
{
    FrameDecoder decoder;
    decoder.discard_first_byte(); // nothing buffered: no effect
    EXPECT_EQ(decoder.buffered(), 0u);
    (void)decoder.decode(std::span(kRequest).first(4));
    decoder.discard_first_byte();
    EXPECT_EQ(decoder.buffered(), 3u);
}

// The stale rule is driven by the caller's clock; these tests move a fixed
// instant by hand.
class StaleFrame : public testing::Test {
protected:
    using Clock = std::chrono::steady_clock;
    static constexpr auto kJustOver = kStaleFrameAge + std::chrono::milliseconds(1);

    Clock::time_point m_now{std::chrono::seconds(1000)};
    FrameDecoder m_decoder;
    StaleFrameGuard m_guard{m_now};

    std::vector<Frame> receive(const Bytes& bytes)
    {
        m_guard.bytes_received(m_now);
        return m_decoder.decode(bytes);
    }
    std::vector<Frame> time_out_after(Clock::duration wait)
    {
        m_now += wait;
        return m_guard.on_read_timeout(m_decoder, m_now);
    }
};

TEST_F(StaleFrame, HeaderAloneIsGivenUpOnlyAfterMoreThanTheAge)
{
    EXPECT_TRUE(receive({0xAA, 0x2E, 0x04, 0x00, 0x00, 0x80}).empty());
    EXPECT_TRUE(time_out_after(kStaleFrameAge).empty());
    EXPECT_EQ(m_decoder.buffered(), 6u) << "200 ms exactly is not stale";

    EXPECT_TRUE(time_out_after(std::chrono::milliseconds(1)).empty());
    EXPECT_EQ(m_decoder.buffered(), 0u) << "no other sync byte was left";
}

TEST_F(StaleFrame, BytesArrivingRestartTheWait)
{
    (void)receive({0xAA, 0x2E, 0x04});
    m_now += kStaleFrameAge;
    (void)receive({0x00});
    EXPECT_TRUE(time_out_after(std::chrono::milliseconds(150)).empty());
    EXPECT_EQ(m_decoder.buffered(), 4u);
}

TEST_F(StaleFrame, RemovesOneBytePerExpiryUntilEmpty)
{
    // Six sync bytes: each is the start of a candidate too long to complete.
    (void)receive(Bytes(6, kFrameSync));
    for (std::size_t left = 5;; --left) {
        EXPECT_TRUE(time_out_after(kStaleFrameAge).empty());
        EXPECT_EQ(m_decoder.buffered(), left + 1) << "the expiry restarted the wait";
        EXPECT_TRUE(time_out_after(std::chrono::milliseconds(1)).empty());
        EXPECT_EQ(m_decoder.buffered(), left);
        if (left == 0) break;
    }
    EXPECT_TRUE(time_out_after(kJustOver).empty());
}

TEST_F(StaleFrame, StraySyncHoldingBackACompleteFrame)
{
    // The stray 0xAA makes the request look like the body of a long frame.
    EXPECT_TRUE(receive(concat({{0xAA, 0x05}, kRequest})).empty());
    EXPECT_EQ(m_decoder.buffered(), 12u);
    // Once the stray sync byte goes, the request behind it decodes at once.
    EXPECT_EQ(time_out_after(kJustOver), std::vector{kRequestFrame});
    EXPECT_EQ(m_decoder.buffered(), 0u);
}

} // namespace
} // namespace qel
