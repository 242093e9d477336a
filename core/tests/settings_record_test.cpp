// Tests of the binary settings record. The fixture record is written byte by
// byte at literal offsets, independently of the codec's own layout constants,
// so a field at a wrong offset or of a wrong width shows up as a difference.
#include "settings/settings.h"
#include "settings_fixture.h"

#include <cstdint>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace qel {
namespace {

using testing_fixture::sample_settings;
using Bytes = std::vector<std::uint8_t>;

void put_u16(Bytes& bytes, std::size_t offset, std::uint16_t value)
{
    bytes.at(offset) = static_cast<std::uint8_t>(value);
    bytes.at(offset + 1) = static_cast<std::uint8_t>(value >> 8);
}

void put_u32(Bytes& bytes, std::size_t offset, std::uint32_t value)
{
    for (std::size_t i = 0; i < 4; ++i)
        bytes.at(offset + i) = static_cast<std::uint8_t>(value >> (8 * i));
}

std::uint32_t get_u32(const Bytes& bytes, std::size_t offset)
{
    std::uint32_t value = 0;
    for (std::size_t i = 0; i < 4; ++i)
        value |= std::uint32_t{bytes.at(offset + i)} << (8 * i);
    return value;
}

std::uint32_t header_word_sum(const Bytes& bytes)
{
    std::uint32_t sum = 0;
    for (std::size_t offset = 0; offset < 64; offset += 4)
        sum += get_u32(bytes, offset);
    return sum;
}

// A header with the marker and the given channel count, the rest zero,
// followed by `entry_bytes` zero bytes.
Bytes bare_record(std::uint8_t count, std::size_t entry_bytes)
{
    Bytes bytes(64 + entry_bytes, 0);
    put_u32(bytes, 0, 0x11223344);
    bytes[46] = count;
    return bytes;
}

// The bytes of the sample settings, with the checksum filled in, so that it
// is exactly what encoding must produce.
Bytes sample_record()
{
    Bytes bytes = bare_record(2, 16);
    const std::string name = "Stage-Left_7";
    for (std::size_t i = 0; i < name.size(); ++i)
        bytes[8 + i] = static_cast<std::uint8_t>(name[i]);
    put_u32(bytes, 24, 0x01020304); // unitSerialNum
    bytes[28] = 3;                  // structVer
    bytes[29] = 1;                  // bootAnnounce
    put_u16(bytes, 30, 250);        // delayMs
    bytes[32] = 2;                  // hphMode BALANCED
    bytes[33] = 2;                  // led DIM
    bytes[34] = 1;                  // charge SLOW
    bytes[35] = 3;                  // abButton ANNOUNCE
    bytes[36] = 2;                  // starButton DELAY
    bytes[37] = 1;                  // rfMode DIGITAL
    bytes[38] = 2;                  // compander COMPANDER2
    bytes[39] = 1;                  // batteryType ALKALINE
    put_u32(bytes, 40, 0xABCDEF);   // encryption
    bytes[44] = 1;                  // audioEq BOOST_LOW
    bytes[45] = 1;                  // gainBoost
    bytes[47] = 4;                  // curPresetIndex
    bytes[48] = 3;                  // voicePromptsEnable CENTER
    bytes[49] = 80;                 // squelch LOW
    bytes[50] = 6;                  // hpCompressor
    bytes[51] = 7;                  // reserved51
    put_u32(bytes, 52, 192000);     // minFreq
    put_u32(bytes, 56, 229975);     // maxFreq
    put_u32(bytes, 60, 0xDEADBEEF); // reserved60
    put_u32(bytes, 64, 216025);     // channel 1
    bytes[68] = 1;
    bytes[69] = 1;
    bytes[70] = 0;
    bytes[71] = 1;
    put_u32(bytes, 72, 200000); // channel 2
    bytes[76] = 2;
    bytes[77] = 0;
    bytes[78] = 1;
    bytes[79] = 0;
    put_u32(bytes, 4, 0u - header_word_sum(bytes));
    return bytes;
}

// Compares two byte strings and names the first offset where they differ.
::testing::AssertionResult same_bytes(const Bytes& actual, const Bytes& expected)
{
    const std::size_t common = std::min(actual.size(), expected.size());
    for (std::size_t i = 0; i < common; ++i) {
        if (actual[i] != expected[i]) {
            return ::testing::AssertionFailure()
                   << "first difference at offset " << i << ": got " << int(actual[i])
                   << ", expected " << int(expected[i]);
        }
    }
    if (actual.size() != expected.size()) {
        return ::testing::AssertionFailure()
               << "length " << actual.size() << ", expected " << expected.size();
    }
    return ::testing::AssertionSuccess();
}

TEST(SettingsRecord, DecodesEveryFieldFromItsOffset)
{
    // Decoding must reproduce sample_settings exactly, so any field read from the wrong offset or
    // with the wrong width makes the comparison fail. Both sides come from separate sources: the
    // bytes are laid out by hand here, the values by the fixture.
    const auto decoded = Settings::decode(sample_record());
    // The streamed message is only evaluated when the assertion fails, so error() is only called
    // on a decode that has no value.
    ASSERT_TRUE(decoded.has_value()) << decoded.error().diagnostic();
    EXPECT_EQ(*decoded, sample_settings());
}

TEST(SettingsRecord, EncodesEveryFieldAtItsOffsetWithChecksum)
{
    // The expected bytes already hold the checksum, so a wrong checksum shows up as a first
    // difference somewhere in offsets 4 to 7.
    EXPECT_TRUE(same_bytes(sample_settings().encode(), sample_record()));
}

TEST(SettingsRecord, RefusesMalformedRecordsInCheckOrder)
{
    struct Case {
        const char* name;
        Bytes bytes;
        std::string diagnostic;
    };
    // Byte 3 is the marker's most significant byte, so the decoder reads 0x12223344, which is
    // 304231236 in decimal, the number the StructType diagnostic carries.
    Bytes wrong_marker = bare_record(0, 0);
    wrong_marker[3] = 0x12;
    // 63 zero bytes are both too short and without the marker; the expected diagnostic is
    // TooShort, so the length check must come before the marker check.
    Bytes short_and_wrong_marker(63, 0);
    Bytes sixty_three = bare_record(0, 0);
    sixty_three.resize(63);
    // Count 11 with no entries, and byte 0 zeroed so the marker reads 0x11223300, which is
    // 287453952; the marker problem must win over the count problem.
    Bytes wrong_marker_and_count = bare_record(11, 0);
    wrong_marker_and_count[0] = 0;
    // present is the number of whole eight-byte entries after the 64-byte header, so 23 entry
    // bytes give 2 and 8 give 1. The 88-byte case shows a count of 11 is refused even with all
    // eleven entries present, while AcceptsCountsThatTheEntriesCover accepts 10.
    const Case cases[] = {
        {"empty", {}, "TooShort(0)"},
        {"63 bytes", sixty_three, "TooShort(63)"},
        {"short beats marker", short_and_wrong_marker, "TooShort(63)"},
        {"marker 44 33 22 12", wrong_marker, "StructType(304231236)"},
        {"marker beats count", wrong_marker_and_count, "StructType(287453952)"},
        {"count 1, no entry", bare_record(1, 0), "ChannelCount { count: 1, present: 0 }"},
        {"count 3, 23 entry bytes", bare_record(3, 23), "ChannelCount { count: 3, present: 2 }"},
        {"count 11, no entry", bare_record(11, 0), "ChannelCount { count: 11, present: 0 }"},
        {"count 11, 11 entries", bare_record(11, 88), "ChannelCount { count: 11, present: 11 }"},
        {"count 255", bare_record(255, 8), "ChannelCount { count: 255, present: 1 }"},
    };
    // ASSERT_FALSE ends the test at the first case that unexpectedly decodes, so error() below is
    // never called on a value.
    for (const Case& c : cases) {
        const auto decoded = Settings::decode(c.bytes);
        ASSERT_FALSE(decoded.has_value()) << c.name;
        EXPECT_EQ(decoded.error().diagnostic(), c.diagnostic) << c.name;
    }
}

TEST(SettingsRecord, ErrorsCarryTheirData)
{
    // The errors compare equal by kind and data, not only through their diagnostic text.
    EXPECT_EQ(Settings::decode(Bytes(63, 0)).error(), SettingsError::too_short(63));
    Bytes wrong = bare_record(0, 0);
    wrong[3] = 0x12;
    EXPECT_EQ(Settings::decode(wrong).error(), SettingsError::struct_type(304231236));
    EXPECT_EQ(Settings::decode(bare_record(3, 23)).error(), SettingsError::channel_count(3, 2));
}

TEST(SettingsRecord, AcceptsCountsThatTheEntriesCover)
{
    struct Case {
        const char* name;
        Bytes bytes;
        std::size_t channels;
    };
    // A non-zero checksum word makes the header sum non-zero; decoding still succeeds, so the
    // checksum is produced on encode but not verified on decode.
    Bytes bad_checksum = bare_record(0, 0);
    put_u32(bad_checksum, 4, 0x12345678);
    // Bytes past the counted entries are ignored: count 1 with 10 entry bytes is one whole entry
    // plus two stray bytes, and count 2 with 40 bytes decodes only two of the five entries.
    const Case cases[] = {
        {"header only, count 0", bare_record(0, 0), 0},
        {"count 10 with 80 entry bytes", bare_record(10, 80), 10},
        {"2 trailing bytes after the entries", bare_record(1, 10), 1},
        {"more entries than counted", bare_record(2, 40), 2},
        {"checksum not checked", bad_checksum, 0},
    };
    for (const Case& c : cases) {
        const auto decoded = Settings::decode(c.bytes);
        ASSERT_TRUE(decoded.has_value()) << c.name << ": " << decoded.error().diagnostic();
        EXPECT_EQ(decoded->channels.size(), c.channels) << c.name;
    }
}

TEST(SettingsRecord, RenumbersChannelsByPositionOnDecode)
{
    // Offset +4 of each entry is its channel number; all three say 9, yet the decoded numbers must
    // be 1, 2 and 3 by position.
    Bytes bytes = bare_record(3, 24);
    bytes[64 + 4] = 9;
    bytes[72 + 4] = 9;
    bytes[80 + 4] = 9;
    const auto decoded = Settings::decode(bytes);
    ASSERT_TRUE(decoded.has_value());
    ASSERT_EQ(decoded->channels.size(), 3u);
    for (std::size_t i = 0; i < 3; ++i)
        EXPECT_EQ(decoded->channels[i].channelNumber, i + 1);
}

TEST(SettingsRecord, EncodesChannelNumbersAsHeld)
{
    Settings settings;
    // Both channels hold number 7 and encoding writes 7 at 68 and 76, so renumbering happens only
    // on decode; byte 46 comes from the list's size.
    settings.channels = {{216000, 7, false, false, true}, {216005, 7, false, false, true}};
    const Bytes bytes = settings.encode();
    ASSERT_EQ(bytes.size(), 64u + 16u);
    EXPECT_EQ(bytes[46], 2);
    EXPECT_EQ(bytes[68], 7);
    EXPECT_EQ(bytes[76], 7);
}

TEST(SettingsRecord, ReadsAnyNonZeroBoolByteAsTrueAndWritesOne)
{
    // 29 and 45 are the two header flags; 69, 70 and 71 are the three flags of the first entry at
    // 64.
    const std::size_t offsets[] = {29, 45, 64 + 5, 64 + 6, 64 + 7};
    for (std::size_t offset : offsets) {
        Bytes bytes = bare_record(1, 8);
        // 2 is neither 0 nor 1: it must decode as true and therefore re-encode as 1, not as the
        // byte that came in.
        bytes[offset] = 2;
        const auto decoded = Settings::decode(bytes);
        ASSERT_TRUE(decoded.has_value());
        const Bytes written = decoded->encode();
        EXPECT_EQ(written.at(offset), 1) << "offset " << offset;
    }
}

TEST(SettingsRecord, HeaderWordsAddUpToZero)
{
    // Default, sample and all-ones settings: the all-ones words make the running sum wrap past
    // 2^32 several times, and the checksum must still cancel it.
    EXPECT_EQ(header_word_sum(Settings{}.encode()), 0u);
    EXPECT_EQ(header_word_sum(sample_settings().encode()), 0u);
    Settings all_ones = sample_settings();
    all_ones.unitSerialNum = all_ones.minFreq = all_ones.maxFreq = all_ones.reserved60 = 0xFFFFFFFF;
    EXPECT_EQ(header_word_sum(all_ones.encode()), 0u);

    // Only the marker is non-zero: the checksum is its two's complement.
    Settings zero;
    // An Unknown squelch writes its raw byte, so Unknown(0) makes byte 49 zero and leaves the
    // marker as the only non-zero header word.
    zero.squelch = Squelch::unknown(0);
    const Bytes bytes = zero.encode();
    // These four bytes are 0xEEDDCCBC stored little-endian; 0x11223344 + 0xEEDDCCBC = 0x100000000,
    // which wraps to 0.
    EXPECT_EQ(bytes[4], 0xBC);
    EXPECT_EQ(bytes[5], 0xCC);
    EXPECT_EQ(bytes[6], 0xDD);
    EXPECT_EQ(bytes[7], 0xEE);
}

TEST(SettingsRecord, ReadsTheNameUpToItsFirstZeroByte)
{
    struct Case {
        const char* name;
        Bytes field; // at most 16 bytes, zero-padded
        std::string expected;
    };
    // Each field is copied to offset 8 of a zeroed header, so a field shorter than 16 bytes is
    // ended by the padding. The 16-byte case has no zero and must stop at the field's end, not run
    // into byte 24. An invalid byte becomes the three-byte sequence EF BF BD, and so does a lead
    // byte cut off by the field end.
    const Case cases[] = {
        {"empty", {}, ""},
        {"ended by 0", {'a', 'b', 0, 'c', 'd'}, "ab"},
        {"16 bytes, no 0", Bytes(16, 'Q'), std::string(16, 'Q')},
        {"invalid byte",
         {'a', 0xFF, 'b'},
         "a\xEF\xBF\xBD"
         "b"},
        {"two-byte character", {0xC3, 0xA9}, "\xC3\xA9"},
        {"character cut by the field end",
         {'A', 'A', 'A', 'A', 'A', 'A', 'A', 'A', 'A', 'A', 'A', 'A', 'A', 'A', 'A', 0xC3},
         std::string(15, 'A') + "\xEF\xBF\xBD"},
    };
    for (const Case& c : cases) {
        Bytes bytes = bare_record(0, 0);
        // Only the field's own bytes are copied; the rest of bytes 8 to 23 stay zero from
        // bare_record.
        std::copy(c.field.begin(), c.field.end(), bytes.begin() + 8);
        const auto decoded = Settings::decode(bytes);
        ASSERT_TRUE(decoded.has_value()) << c.name;
        EXPECT_EQ(decoded->unitName, c.expected) << c.name;
    }
}

TEST(SettingsRecord, WritesAtMostFifteenNameBytes)
{
    struct Case {
        const char* name;
        std::string unit_name;
        Bytes field; // the 16 bytes at offset 8
    };
    auto padded = [](std::string text) {
        Bytes field(text.begin(), text.end());
        field.resize(16, 0);
        return field;
    };
    // The name field is 16 bytes but at most 15 are written, so byte 23 always stays zero. The cut
    // counts bytes, not characters: in the last case fifteen bytes end with the lone lead byte
    // 0xC3 of the eighth character.
    const Case cases[] = {
        {"short", "ab", padded("ab")},
        {"15 bytes", std::string(15, 'x'), padded(std::string(15, 'x'))},
        {"16 bytes", std::string(16, 'x'), padded(std::string(15, 'x'))},
        {"20 characters", "ABCDEFGHIJKLMNOPQRST", padded("ABCDEFGHIJKLMNO")},
        // Eight two-byte characters: the cut falls inside the eighth.
        {"cut inside a character",
         "\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9",
         padded("\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3")},
    };
    for (const Case& c : cases) {
        Settings settings;
        settings.unitName = c.unit_name;
        const Bytes bytes = settings.encode();
        // Only the 16-byte field is compared, so a name that spills past byte 23 shows up in the
        // header sum check below instead.
        EXPECT_TRUE(same_bytes(Bytes(bytes.begin() + 8, bytes.begin() + 24), c.field)) << c.name;
        // The name bytes are part of the header words, so the checksum must be recomputed for
        // every name; a checksum computed before the name was written would fail here.
        EXPECT_EQ(header_word_sum(bytes), 0u) << c.name;
    }
}

TEST(SettingsRecord, MapsSquelchLevelsByRange)
{
    struct Case {
        std::uint8_t byte;
        SquelchLabel label;
    };
    // Decoding maps by range: 0 reads as Med, 1 to 25 as High, 26 to 60 as Med and 61 to 255 as
    // Low. Both edges of each range are listed, so moving a boundary by one shows up.
    const Case cases[] = {
        {0, SquelchLabel::Med},   {1, SquelchLabel::High}, {25, SquelchLabel::High},
        {26, SquelchLabel::Med},  {60, SquelchLabel::Med}, {61, SquelchLabel::Low},
        {255, SquelchLabel::Low},
    };
    for (const Case& c : cases) {
        Bytes bytes = bare_record(0, 0);
        bytes[49] = c.byte;
        const auto decoded = Settings::decode(bytes);
        ASSERT_TRUE(decoded.has_value());
        EXPECT_EQ(decoded->squelch, Squelch(c.label)) << "byte " << int(c.byte);
    }

    // Each label writes one fixed byte, 10, 40 or 80, and an Unknown writes its raw byte; so a
    // unit's 25 decodes to High and then re-encodes as 10.
    const std::pair<Squelch, std::uint8_t> written[] = {{SquelchLabel::High, 10},
                                                        {SquelchLabel::Med, 40},
                                                        {SquelchLabel::Low, 80},
                                                        {Squelch::unknown(3), 3}};
    for (const auto& [squelch, byte] : written) {
        Settings settings;
        settings.squelch = squelch;
        EXPECT_EQ(settings.encode()[49], byte);
    }
}

// Each enumeration but squelch: its offset, the first byte without a label,
// and whether the decoded field is Unknown.
struct EnumeratedField {
    // Printed in failure messages to tell the fields apart.
    const char* name;
    std::size_t offset;
    // Label bytes run from 0 to first_unknown - 1, so this also equals the field's label count.
    std::uint8_t first_unknown;
    // A plain function pointer, one unknown_in instantiation per member, so the table needs no
    // lambdas.
    bool (*is_unknown)(const Settings&);
};

// Member is a pointer to a Settings data member passed as a template argument, so each
// instantiation is an ordinary function that fits is_unknown.
template <auto Member>
bool unknown_in(const Settings& settings)
{
    return (settings.*Member).is_unknown();
}

// The first_unknown values match the label counts checked in ConvertsLabelsAndNumbers: 2 for
// rfMode, 4 for voice prompts and the two buttons, 3 for the rest.
const EnumeratedField kEnumeratedFields[] = {
    {"voicePromptsEnable", 48, 4, unknown_in<&Settings::voicePromptsEnable>},
    {"hphMode", 32, 3, unknown_in<&Settings::hphMode>},
    {"led", 33, 3, unknown_in<&Settings::led>},
    {"charge", 34, 3, unknown_in<&Settings::charge>},
    {"abButton", 35, 4, unknown_in<&Settings::abButton>},
    {"starButton", 36, 4, unknown_in<&Settings::starButton>},
    {"rfMode", 37, 2, unknown_in<&Settings::rfMode>},
    {"compander", 38, 3, unknown_in<&Settings::compander>},
    {"batteryType", 39, 3, unknown_in<&Settings::batteryType>},
    {"audioEq", 44, 3, unknown_in<&Settings::audioEq>},
};

TEST(SettingsRecord, KeepsUnknownEnumerationBytesAndWritesThemBack)
{
    for (const EnumeratedField& field : kEnumeratedFields) {
        // The last label must read as a label, every byte after it as Unknown,
        // and all of them must be written back as they came.
        const std::uint8_t last_label = field.first_unknown - 1;
        for (std::uint8_t raw :
             {last_label, field.first_unknown, std::uint8_t{7}, std::uint8_t{255}}) {
            Bytes bytes = bare_record(0, 0);
            bytes[field.offset] = raw;
            const auto decoded = Settings::decode(bytes);
            ASSERT_TRUE(decoded.has_value());
            EXPECT_EQ(field.is_unknown(*decoded), raw != last_label)
                << field.name << " " << int(raw);
            // Unknown bytes re-encode unchanged, so writing back a record read from a unit keeps
            // values that have no label.
            EXPECT_EQ(decoded->encode()[field.offset], raw) << field.name << " " << int(raw);
        }
    }
    Bytes hph = bare_record(0, 0);
    hph[32] = 7;
    // Compared with an Unknown holding 7, so the raw byte is kept, not just the fact that it was
    // unknown.
    EXPECT_EQ(Settings::decode(hph)->hphMode, HphMode::unknown(7));
}

TEST(EnumeratedSetting, ComparesLabelsAndRawBytes)
{
    // Stereo's record byte is 1, so reading byte 1 gives the label itself.
    EXPECT_EQ(HphMode(HphModeLabel::Stereo), HphMode::from_record_byte(1));
    EXPECT_EQ(HphMode::unknown(5), HphMode::unknown(5));
    EXPECT_NE(HphMode::unknown(5), HphMode::unknown(6));
    // An Unknown holding a label's position is still not that label.
    EXPECT_NE(HphMode::unknown(1), HphMode(HphModeLabel::Stereo));
    // record_byte still returns the raw 1, even though the value compares unequal to Stereo.
    EXPECT_EQ(HphMode::unknown(1).record_byte(), 1);
}

TEST(EnumeratedSetting, ConvertsLabelsAndNumbers)
{
    // Label text matches regardless of case, as "boost_low" and "Fm_Analog" show, but nothing else
    // is accepted: a trailing space, an empty string and a number all give nullopt.
    EXPECT_EQ(AudioEq::from_label("boost_low"), AudioEq(AudioEqLabel::BoostLow));
    EXPECT_EQ(RfMode::from_label("Fm_Analog"), RfMode(RfModeLabel::FmAnalog));
    EXPECT_EQ(AudioEq::from_label("BOOST_LOW "), std::nullopt);
    EXPECT_EQ(AudioEq::from_label(""), std::nullopt);
    EXPECT_EQ(AudioEq::from_label("1"), std::nullopt);
    // label_text gives the upper-case form with underscores, and nullopt for any Unknown.
    EXPECT_EQ(AudioEq(AudioEqLabel::BoostHigh).label_text(), "BOOST_HIGH");
    EXPECT_EQ(AudioEq::unknown(9).label_text(), std::nullopt);

    // A number names the record byte exactly; for squelch that is the level.
    EXPECT_EQ(Squelch::from_number(10), Squelch(SquelchLabel::High));
    EXPECT_EQ(Squelch::from_number(80), Squelch(SquelchLabel::Low));
    EXPECT_EQ(Squelch::from_number(0), Squelch::unknown(0));
    EXPECT_EQ(Squelch::from_number(2), Squelch::unknown(2));
    EXPECT_EQ(Led::from_number(2), Led(LedLabel::Dim));
    EXPECT_EQ(Led::from_number(3), Led::unknown(3));

    // Squelch's 3 is the only count here without an entry in kEnumeratedFields; the other nine
    // match its first_unknown values, so adding a label to a type fails here and in that table
    // together.
    const std::vector<std::size_t> counts = {
        VoicePrompts::labels().size(), HphMode::labels().size(),   Led::labels().size(),
        Charge::labels().size(),       Squelch::labels().size(),   ButtonFunction::labels().size(),
        RfMode::labels().size(),       Compander::labels().size(), BatteryType::labels().size(),
        AudioEq::labels().size()};
    EXPECT_EQ(counts, (std::vector<std::size_t>{4, 3, 3, 3, 3, 4, 2, 3, 3, 3}));
}

} // namespace
} // namespace qel
