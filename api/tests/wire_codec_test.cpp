// The bridge byte codec on its own: primitives, the seven records, argument
// lists, replies and the stream sink. The byte-exact cases are the layouts the
// UI decodes, so a change here is a break of the interface, not a refactoring.
#include "byte_compare.h"
#include "wire/byte_reader.h"
#include "wire/byte_writer.h"
#include "wire/call_args.h"
#include "wire/record_codec.h"
#include "wire/reply.h"
#include "wire/wire_error.h"

#include <functional>
#include <gtest/gtest.h>
#include <string>

namespace qel::wire {
namespace {

using test::Bytes;
using test::same_bytes;

// The values are chosen so that mistakes show up. The unit name has a two-byte character. The
// serial and delay have distinct bytes, so a byte-order slip changes them. Some labels are in no
// option list, which the round trips below accept. The two channels have opposite flags.
QelSettings sample_settings()
{
    QelSettings s;
    s.unitName = "Stage µ left";
    s.unitSerialNum = 0xA1B2C3D4;
    s.voicePromptsEnable = "ENGLISH";
    s.bootAnnounce = true;
    s.delayMs = 0x1234;
    s.hphMode = "STEREO";
    s.led = "ON";
    s.charge = "NORMAL";
    s.squelch = "7";
    s.abButton = "VOLUME";
    s.starButton = "CHANNEL";
    s.rfMode = "FM_ANALOG";
    s.compander = "OFF";
    s.batteryType = "NIMH";
    s.encryption = "00A1FF";
    s.audioEq = "BOOST_LOW";
    s.gainBoost = true;
    s.minFreq = 192000;
    s.maxFreq = 229975;
    s.channels = {{216025, false, false, true}, {192000, true, true, false}};
    return s;
}

// A text is a four-byte little-endian count of its bytes followed by those bytes. So the single
// character µ has a count of 2, and the empty text is the count alone.
TEST(WirePrimitives, TextsCountBytesNotCharacters)
{
    const struct {
        std::string text;
        Bytes bytes;
    } cases[] = {
        {"abc", {0x03, 0x00, 0x00, 0x00, 0x61, 0x62, 0x63}},
        {"\xC2\xB5", {0x02, 0x00, 0x00, 0x00, 0xC2, 0xB5}}, // "µ"
        {"", {0x00, 0x00, 0x00, 0x00}},
    };
    for (const auto& c : cases) {
        ByteWriter out;
        out.write_text(c.text);
        EXPECT_TRUE(same_bytes(out.bytes(), c.bytes)) << c.text;
        ByteReader in(c.bytes);
        EXPECT_EQ(in.read_text(), c.text);
        // The reader must stop exactly at the end of the text, neither short of it nor past it.
        EXPECT_EQ(in.position(), c.bytes.size());
    }
}

// 216025 is 0x034BD9, written low byte first as D9 4B 03 00. -2 is the two's complement FFFFFFFE,
// written as FE FF FF FF.
TEST(WirePrimitives, NumbersAreLittleEndian)
{
    ByteWriter out;
    out.write_u16(0x1234);
    out.write_i32(-2);
    out.write_u32(216025);
    EXPECT_TRUE(
        same_bytes(out.bytes(), Bytes{0x34, 0x12, 0xFE, 0xFF, 0xFF, 0xFF, 0xD9, 0x4B, 0x03, 0x00}));
    ByteReader in(out.bytes());
    EXPECT_EQ(in.read_u16(), 0x1234);
    EXPECT_EQ(in.read_i32(), -2);
    EXPECT_EQ(in.read_u32(), 216025u);
}

// read_bool accepts every byte value: zero is false, and any other value, 0x02 and 0xFF included,
// is true.
TEST(WirePrimitives, AnyNonZeroBoolByteIsTrue)
{
    const Bytes bytes{0x00, 0x01, 0x02, 0xFF};
    ByteReader in(bytes);
    EXPECT_FALSE(in.read_bool());
    EXPECT_TRUE(in.read_bool());
    EXPECT_TRUE(in.read_bool());
    EXPECT_TRUE(in.read_bool());
}

// Each case must throw WireError instead of returning a text. The cases are a count larger than
// the bytes left, a count that is negative as a signed 32-bit number, too few bytes for the count,
// and invalid UTF-8: overlong forms, a surrogate, a code point above U+10FFFF, and a three-byte
// sequence cut off by a count of 2.
TEST(WirePrimitives, MalformedTextsAreDecodingFailures)
{
    const struct {
        const char* name;
        Bytes bytes;
    } cases[] = {
        {"count past the buffer", {0x03, 0x00, 0x00, 0x00, 0x61, 0x62}},
        {"negative count", {0xFF, 0xFF, 0xFF, 0xFF}},
        {"count cut short", {0x01, 0x00}},
        {"C3 28", {0x02, 0x00, 0x00, 0x00, 0xC3, 0x28}},
        {"lone continuation byte", {0x01, 0x00, 0x00, 0x00, 0x80}},
        {"overlong slash", {0x02, 0x00, 0x00, 0x00, 0xC0, 0xAF}},
        {"overlong three bytes", {0x03, 0x00, 0x00, 0x00, 0xE0, 0x80, 0xAF}},
        {"surrogate", {0x03, 0x00, 0x00, 0x00, 0xED, 0xA0, 0x80}},
        {"above U+10FFFF", {0x04, 0x00, 0x00, 0x00, 0xF4, 0x90, 0x80, 0x80}},
        {"sequence cut by the count", {0x02, 0x00, 0x00, 0x00, 0xE2, 0x82, 0xAC}},
    };
    for (const auto& c : cases) {
        ByteReader in(c.bytes);
        EXPECT_THROW(in.read_text(), WireError) << c.name;
    }
}

// A valid four-byte sequence comes back unchanged, so the UTF-8 check refuses only the forms in
// the test above.
TEST(WirePrimitives, FourByteCharactersAreText)
{
    const Bytes bytes{0x04, 0x00, 0x00, 0x00, 0xF0, 0x9F, 0x8E, 0xA7};
    ByteReader in(bytes);
    EXPECT_EQ(in.read_text(), "\xF0\x9F\x8E\xA7");
}

// StartArgs holds one bool, so read_args takes one byte whatever the buffer holds. expect_consumed
// then passes only when the data length equals the bytes read. Spare buffer bytes may lie beyond
// the data length but not inside it.
TEST(WireConsumption, ArgumentsMustFillExactlyTheDataLength)
{
    // One bool argument in a buffer of three bytes.
    const Bytes buffer{0x01, 0x00, 0x00};
    const struct {
        std::int64_t data_length;
        bool accepted;
    } cases[] = {{1, true}, {0, false}, {2, false}, {3, false}};
    for (const auto& c : cases) {
        ByteReader in(buffer);
        StartArgs args;
        read_args(in, args);
        if (c.accepted) {
            EXPECT_NO_THROW(in.expect_consumed(c.data_length)) << c.data_length;
        } else {
            EXPECT_THROW(in.expect_consumed(c.data_length), WireError) << c.data_length;
        }
    }
}

// Each record is written and read back. For the settings record, the test also checks that reading
// used every written byte.
TEST(WireRecords, EveryRecordRoundTrips)
{
    const auto settings = sample_settings();
    {
        ByteWriter out;
        write_settings(out, settings);
        ByteReader in(out.bytes());
        EXPECT_EQ(read_settings(in), settings);
        EXPECT_EQ(in.position(), out.bytes().size());
    }
    // The first unit has every optional field present and a text with quotes and a newline. The
    // second has both optionals absent and an empty text.
    const UnitInfo units[] = {
        {"SIM0001", "simulator", "QEL 1.2", settings, "{\n  \"unitName\": \"x\"\n}"},
        {"A", "/dev/ttyACM0", std::nullopt, std::nullopt, ""},
    };
    for (const auto& unit : units) {
        ByteWriter out;
        write_unit_info(out, unit);
        ByteReader in(out.bytes());
        EXPECT_EQ(read_unit_info(in), unit);
    }
    const UnitWriteResult result{"U1", "Left", {"channel 3 is out of range", "bad code"}};
    {
        ByteWriter out;
        write_unit_write_result(out, result);
        ByteReader in(out.bytes());
        EXPECT_EQ(read_unit_write_result(in), result);
    }
    SettingOptions options;
    options.voicePromptsEnable = {"OFF", "ENGLISH"};
    options.buttons = {"VOLUME"};
    options.audioEq = {"OFF", "BOOST_LOW", "BOOST_HIGH"};
    {
        ByteWriter out;
        write_setting_options(out, options);
        ByteReader in(out.bytes());
        EXPECT_EQ(read_setting_options(in), options);
    }
    // Both flag values are tested, so a writer that ignored the flag would fail one of them.
    for (const bool flag : {false, true}) {
        ByteWriter out;
        write_build_features(out, BuildFeatures{flag});
        ByteReader in(out.bytes());
        EXPECT_EQ(read_build_features(in), BuildFeatures{flag});
    }
}

// The variant index is the event's tag. The six variants have indices 0 to 5, so the four-byte tag
// 6 below has no variant and must throw.
TEST(WireRecords, EveryEventVariantRoundTripsWithItsTag)
{
    const QelEvent events[] = {
        event::Connected{"U1", "/dev/ttyACM0"},
        event::Disconnected{"U1", "unplugged"},
        event::Settings{"U1", sample_settings()},
        event::Version{"U1", "QEL 2.0"},
        event::WriteFinished{"U1", false, "the unit did not answer after the write"},
        event::OpenProblems{{"/dev/ttyACM1: Permission denied"}},
    };
    for (const auto& event : events) {
        ByteWriter out;
        write_event(out, event);
        // Only the first byte is checked. The tag is written low byte first, so for these small
        // indices that byte is the whole index.
        EXPECT_EQ(out.bytes()[0], event.index());
        ByteReader in(out.bytes());
        EXPECT_EQ(read_event(in), event);
        EXPECT_EQ(in.position(), out.bytes().size());
    }
    const Bytes unknown_tag{0x06, 0x00, 0x00, 0x00};
    ByteReader in(unknown_tag);
    EXPECT_THROW(read_event(in), WireError);
}

TEST(WireRecords, ChannelListCounts)
{
    // A default QelSettings has no channels, so its record ends with a zero count. Setting those
    // four bytes to all ones gives a count that the remaining bytes cannot hold.
    QelSettings empty;
    ByteWriter out;
    write_settings(out, empty);
    Bytes bytes = out.bytes();
    {
        ByteReader in(bytes);
        EXPECT_TRUE(read_settings(in).channels.empty());
    }
    // The channel count is the last four bytes of a record without channels.
    std::fill(bytes.end() - 4, bytes.end(), 0xFF);
    ByteReader in(bytes);
    EXPECT_THROW(read_settings(in), WireError);
}

TEST(WireLayouts, ByteExactExamples)
{
    {
        ByteWriter out;
        // Traced: U1 and p are each a count followed by their bytes, then one zero byte for each
        // absent optional, then four zero bytes for the empty text. That makes 17 bytes with no
        // padding.
        write_unit_info(out, UnitInfo{"U1", "p", std::nullopt, std::nullopt, ""});
        EXPECT_TRUE(
            same_bytes(out.bytes(), Bytes{0x02, 0x00, 0x00, 0x00, 'U', '1', 0x01, 0x00, 0x00, 0x00,
                                          'p', 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}));
    }
    // The bytes are action 0, then tag 4 as four bytes, then the text A, the bool 1 and the zero
    // count of the empty text. 4 is WriteFinished's place in the variant list above.
    EXPECT_TRUE(same_bytes(event_message(event::WriteFinished{"A", true, ""}),
                           Bytes{0x00, 0x04, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 'A', 0x01,
                                 0x00, 0x00, 0x00, 0x00}));
    // This is action 0, tag 5, and a zero count for the empty problem list.
    EXPECT_TRUE(same_bytes(event_message(event::OpenProblems{}),
                           Bytes{0x00, 0x05, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}));
    {
        ByteWriter out;
        // A channel is its frequency as four little-endian bytes, then its three flags at one byte
        // each. Only the last flag is set here.
        write_channel(out, QelChannel{216025, false, false, true});
        EXPECT_TRUE(same_bytes(out.bytes(), Bytes{0xD9, 0x4B, 0x03, 0x00, 0x00, 0x00, 0x01}));
    }
    // Thirteen empty texts, the fixed fields and one channel: nothing padded.
    QelSettings one_channel;
    one_channel.channels = {QelChannel{}};
    // The size is 1 action byte, 13 empty texts of 4 bytes each, 16 bytes of fixed fields, the
    // 4-byte channel count and one 7-byte channel, for 80 bytes in all.
    EXPECT_EQ(success_reply(one_channel).size(), 1u + 13 * 4 + 4 + 1 + 2 + 1 + 4 + 4 + 4 + 7);
    // A reply without payload and an end-of-stream message are each just an action byte. A panic
    // reply is its action byte followed by its text.
    EXPECT_TRUE(same_bytes(success_reply(), Bytes{0x00}));
    EXPECT_TRUE(same_bytes(success_reply(BuildFeatures{false}), Bytes{0x00, 0x00}));
    EXPECT_TRUE(same_bytes(end_of_stream_message(), Bytes{0x02}));
    EXPECT_TRUE(same_bytes(panic_reply("x"), Bytes{0x03, 0x01, 0x00, 0x00, 0x00, 'x'}));
}

// Replies are written twice, once only counting, to allocate them at their
// size: the count must be the size, and the reply its action byte followed by
// exactly what the record writers write.
TEST(WireReplies, AReplyIsItsActionByteThenThePayloadAsCounted)
{
    const QelSettings settings = sample_settings();
    // The 2000-byte text makes the counted size large, and the second unit has its optionals
    // absent.
    const std::vector<UnitInfo> units{
        {"SIM0001", "simulator", "QEL 1.2", settings, std::string(2000, '{')},
        {"A", "/dev/ttyACM0", std::nullopt, std::nullopt, ""},
    };
    const std::vector<UnitWriteResult> results{{"U1", "Left", {"channel 3", "bad code"}}};
    const std::vector<std::string> texts{"one", "", "three"};
    const QelEvent event = event::Settings{"U1", settings};
    struct Case {
        const char* name;
        Message reply;
        Action action;
        std::function<void(ByteWriter&)> payload;
    };
    const std::vector<Case> cases{
        {"units", success_reply(units), Action::Success,
         [&](ByteWriter& out) { write_list(out, units, write_unit_info); }},
        {"write results", success_reply(results), Action::Success,
         [&](ByteWriter& out) { write_list(out, results, write_unit_write_result); }},
        {"texts", success_reply(texts), Action::Success,
         [&](ByteWriter& out) { write_text_list(out, texts); }},
        {"settings", success_reply(settings), Action::Success,
         [&](ByteWriter& out) { write_settings(out, settings); }},
        {"event", event_message(event), Action::Success,
         [&](ByteWriter& out) { write_event(out, event); }},
        {"panic", panic_reply("it broke"), Action::Panic,
         [](ByteWriter& out) { out.write_text("it broke"); }},
    };
    for (const Case& c : cases) {
        // A Count-mode writer only adds up sizes. The case passes when that sum plus the one
        // action byte equals the bytes really written, and the reply matches those bytes exactly.
        ByteWriter counter(ByteWriter::Mode::Count);
        c.payload(counter);
        ByteWriter expected;
        expected.write_u8(static_cast<std::uint8_t>(c.action));
        c.payload(expected);
        EXPECT_EQ(counter.size() + 1, expected.size()) << c.name;
        EXPECT_TRUE(same_bytes(c.reply, expected.bytes())) << c.name;
    }
}

TEST(WireReplies, SplitIntoActionAndPayload)
{
    const Bytes text_reply = success_reply(std::string_view("0.1.0"));
    const auto view = split_reply(text_reply);
    EXPECT_EQ(view.action, Action::Success);
    ByteReader in(view.payload);
    EXPECT_EQ(in.read_text(), "0.1.0");

    // An empty message has no action byte, and 0x04 is not an action value, so both calls must
    // throw instead of returning a view.
    EXPECT_THROW(split_reply(Bytes{}), WireError);
    EXPECT_THROW(split_reply(Bytes{0x04}), WireError);
}

TEST(WireCallArgs, ArgumentListsRoundTrip)
{
    const auto settings = sample_settings();
    // The lambda writes the arguments, reads them into a fresh value of the same type, and
    // requires the read to use exactly the written bytes. A reader that stops short therefore
    // fails even when the values match.
    const auto round_trip = [](const auto& args) {
        ByteWriter out;
        write_args(out, args);
        ByteReader in(out.bytes());
        std::decay_t<decltype(args)> decoded;
        read_args(in, decoded);
        in.expect_consumed(static_cast<std::int64_t>(out.bytes().size()));
        return decoded;
    };
    const CheckSettingsArgs check{"U1", settings};
    EXPECT_EQ(round_trip(check), check);
    // The port is below the 32-bit range, so it must be carried as 64 bits.
    const EventStreamArgs stream{-9000000000};
    EXPECT_EQ(round_trip(stream), stream);
    const AddSimulatedUnitArgs add{"SIM0003", 1003, 192000, 229975, 4};
    EXPECT_EQ(round_trip(add), add);
    const WriteAllUnitsArgs all{settings, true};
    EXPECT_EQ(round_trip(all), all);
    const WriteUnitArgs one{"U1", settings, true, false};
    EXPECT_EQ(round_trip(one), one);
    const StartArgs start{true};
    EXPECT_EQ(round_trip(start), start);
}

TEST(WireCallArgs, SinkIsASignedDecimal64BitNumber)
{
    // Accepted forms are an optional single sign, leading zeros, and every value in the int64
    // range, both ends included.
    const struct {
        const char* text;
        std::int64_t port;
    } accepted[] = {
        {"0", 0},
        {"42", 42},
        {"+42", 42},
        {"-42", -42},
        {"007", 7},
        {"9223372036854775807", INT64_MAX},
        {"-9223372036854775808", INT64_MIN},
    };
    for (const auto& c : accepted)
        EXPECT_EQ(parse_sink_port(c.text), c.port) << c.text;

    // Refused forms are the empty text, a sign alone, any space, hex, two signs, an exponent,
    // trailing letters, non-ASCII digits, and the first value past either end of the int64 range.
    const char* refused[] = {"",
                             "+",
                             "-",
                             " 42",
                             "42 ",
                             "4 2",
                             "0x10",
                             "+-1",
                             "-+1",
                             "1e3",
                             "12x",
                             "\xD9\xA3" /* Arabic three */,
                             "9223372036854775808",
                             "-9223372036854775809"};
    for (const char* text : refused)
        EXPECT_THROW(parse_sink_port(text), WireError) << text;
}

} // namespace
} // namespace qel::wire
