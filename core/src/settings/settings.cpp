// Decoding and encoding of the binary settings record, and the texts of its
// decoding errors. Pure; called on the device workers' and simulated ports'
// threads. Validation and the JSON forms live in their own files.
#include "settings/settings.h"

#include "text/utf8.h"

#include <algorithm>
#include <stdexcept>

namespace qel {

namespace {

// Header offsets.
constexpr std::size_t kOffsetMarker = 0;
constexpr std::size_t kOffsetChecksum = 4;
constexpr std::size_t kOffsetName = 8;
constexpr std::size_t kOffsetSerial = 24;
constexpr std::size_t kOffsetStructVer = 28;
constexpr std::size_t kOffsetBootAnnounce = 29;
constexpr std::size_t kOffsetDelay = 30;
constexpr std::size_t kOffsetHphMode = 32;
constexpr std::size_t kOffsetLed = 33;
constexpr std::size_t kOffsetCharge = 34;
constexpr std::size_t kOffsetAbButton = 35;
constexpr std::size_t kOffsetStarButton = 36;
constexpr std::size_t kOffsetRfMode = 37;
constexpr std::size_t kOffsetCompander = 38;
constexpr std::size_t kOffsetBatteryType = 39;
constexpr std::size_t kOffsetEncryption = 40;
constexpr std::size_t kOffsetAudioEq = 44;
constexpr std::size_t kOffsetGainBoost = 45;
constexpr std::size_t kOffsetChannelCount = 46;
constexpr std::size_t kOffsetCurPreset = 47;
constexpr std::size_t kOffsetVoicePrompts = 48;
constexpr std::size_t kOffsetSquelch = 49;
constexpr std::size_t kOffsetHpCompressor = 50;
constexpr std::size_t kOffsetReserved51 = 51;
constexpr std::size_t kOffsetMinFreq = 52;
constexpr std::size_t kOffsetMaxFreq = 56;
constexpr std::size_t kOffsetReserved60 = 60;
// The header's last field ends exactly at the header size, 60 + 4 = 64. Adding a header field
// means moving kOffsetReserved60 or changing kHeaderSize, or this fails to compile.
static_assert(kOffsetReserved60 + 4 == kHeaderSize);
// The 16-byte name field must end where the serial begins: 8 + 16 = 24.
static_assert(kOffsetName + kNameFieldSize == kOffsetSerial);

// Offsets inside a channel entry.
constexpr std::size_t kEntryFrequency = 0;
constexpr std::size_t kEntryNumber = 4;
constexpr std::size_t kEntryDelay = 5;
constexpr std::size_t kEntryVoting = 6;
constexpr std::size_t kEntryEnable = 7;
// The enable flag at 7 is an entry's last byte, so an entry is 8 bytes. Entries follow the header
// back to back, and entry i starts at 64 + 8 * i.
static_assert(kEntryEnable + 1 == kChannelEntrySize);

// The `count` bytes at `offset`. The codec reads and writes only at fixed
// offsets of a span whose length was checked against the layout first, so a
// range past the end is a bug in the layout, not in the input: it throws
// rather than touching memory outside the record.
template <typename Byte>
std::span<Byte> checked_range(std::span<Byte> bytes, std::size_t offset, std::size_t count)
{
    // Two comparisons are used instead of offset + count > size so that no sum can wrap. With size
    // 64, offset 70 fails the first test, and offset 62 with count 4 fails the second because 4 >
    // 2.
    if (offset > bytes.size() || count > bytes.size() - offset) {
        throw std::logic_error("settings record access outside the record");
    }
    return bytes.subspan(offset, count);
}

// Little-endian reads at fixed offsets, every one bounds-checked.
class RecordReader {
public:
    explicit RecordReader(std::span<const std::uint8_t> bytes) : m_bytes(bytes) {}

    // Every typed read goes through bytes(), so it is checked against this reader's own span,
    // which may be a sub-range made by at(), and not against the whole record.
    std::uint8_t u8(std::size_t offset) const { return bytes(offset, 1)[0]; }
    bool boolean(std::size_t offset) const { return u8(offset) != 0; }

    std::uint16_t u16(std::size_t offset) const
    {
        const auto b = bytes(offset, 2);
        // The low byte comes first: bytes 0x34, 0x12 give 0x1234.
        return static_cast<std::uint16_t>(b[0] | (b[1] << 8));
    }

    std::uint32_t u32(std::size_t offset) const
    {
        const auto b = bytes(offset, 4);
        // Each byte is widened to 32 bits before it is shifted. Otherwise b[3] would be shifted as
        // a promoted int, and a byte of 0x80 or more would reach its sign bit.
        return static_cast<std::uint32_t>(b[0]) | (static_cast<std::uint32_t>(b[1]) << 8) |
               (static_cast<std::uint32_t>(b[2]) << 16) | (static_cast<std::uint32_t>(b[3]) << 24);
    }

    std::span<const std::uint8_t> bytes(std::size_t offset, std::size_t count) const
    {
        return checked_range(m_bytes, offset, count);
    }

    // Returns a sub-reader over [offset, offset + count) whose offsets start again at 0. It cannot
    // read past count even when the parent span is longer. This keeps header reads inside the 64
    // header bytes and entry reads inside one 8-byte entry.
    RecordReader at(std::size_t offset, std::size_t count) const
    {
        return RecordReader(bytes(offset, count));
    }

private:
    std::span<const std::uint8_t> m_bytes;
};

// Little-endian writes into a buffer sized for the whole record, every one
// bounds-checked like the reads.
class RecordWriter {
public:
    explicit RecordWriter(std::span<std::uint8_t> bytes) : m_bytes(bytes) {}

    void u8(std::size_t offset, std::uint8_t value) { range(offset, 1)[0] = value; }
    void boolean(std::size_t offset, bool value) { u8(offset, value ? 1 : 0); }

    void u16(std::size_t offset, std::uint16_t value)
    {
        auto b = range(offset, 2);
        b[0] = static_cast<std::uint8_t>(value);
        b[1] = static_cast<std::uint8_t>(value >> 8);
    }

    void u32(std::size_t offset, std::uint32_t value)
    {
        auto b = range(offset, 4);
        // Writes the lowest byte first: 0x01020304 is stored as 04 03 02 01.
        for (std::size_t i = 0; i < 4; ++i)
            b[i] = static_cast<std::uint8_t>(value >> (8 * i));
    }

    void bytes(std::size_t offset, std::span<const std::uint8_t> source)
    {
        // The destination is checked for the full source length before any byte is copied, so a
        // source that is too long throws without a partial write.
        std::ranges::copy(source, range(offset, source.size()).begin());
    }

    // Like RecordReader::at, returns a writer confined to one region, with offsets counted from
    // its start.
    RecordWriter at(std::size_t offset, std::size_t count)
    {
        return RecordWriter(range(offset, count));
    }

private:
    std::span<std::uint8_t> range(std::size_t offset, std::size_t count)
    {
        return checked_range(m_bytes, offset, count);
    }

    std::span<std::uint8_t> m_bytes;
};

template <typename E>
E enumerated(const RecordReader& reader, std::size_t offset)
{
    // Turning the raw byte into a value, including a byte that has no label, is left to the type's
    // from_record_byte.
    return E::from_record_byte(reader.u8(offset));
}

// The name runs to the first 0 byte of its field, or fills all of it.
std::string read_name(const RecordReader& header)
{
    const auto field = header.bytes(kOffsetName, kNameFieldSize);
    // With no 0 byte, find returns field.end() and all 16 bytes form the name. A 0 at index 0
    // gives an empty name. Bytes after the first 0 are never looked at.
    const auto end = std::ranges::find(field, std::uint8_t{0});
    return utf8_lossy(field.first(static_cast<std::size_t>(end - field.begin())));
}

// The checksum makes the sixteen header words add up to 0 modulo 2^32, with
// its own word counted as 0 while summing.
std::uint32_t header_checksum(const RecordReader& header)
{
    std::uint32_t sum = 0;
    // Reads the words at 0, 4, ..., 60, sixteen in all, each little-endian. Unsigned addition
    // wraps modulo 2^32.
    for (std::size_t offset = 0; offset < kHeaderSize; offset += 4) {
        if (offset != kOffsetChecksum) sum += header.u32(offset);
    }
    // Negating the sum makes the total come to 0. If the other words sum to 5, the checksum is
    // 0xFFFFFFFB, and 5 + 0xFFFFFFFB wraps to 0.
    return 0u - sum;
}

} // namespace

// Each factory sets the kind and only the fields that kind reports, leaving the rest at 0. Because
// of this, the defaulted operator== treats two errors of one kind as equal exactly when their
// reported values match.
SettingsError SettingsError::too_short(std::size_t length)
{
    SettingsError error;
    error.kind = Kind::TooShort;
    error.length = length;
    return error;
}

SettingsError SettingsError::struct_type(std::uint32_t found)
{
    SettingsError error;
    error.kind = Kind::StructType;
    error.structType = found;
    return error;
}

SettingsError SettingsError::channel_count(std::uint8_t count, std::size_t present)
{
    SettingsError error;
    error.kind = Kind::ChannelCount;
    error.count = count;
    error.present = present;
    return error;
}

std::string SettingsError::diagnostic() const
{
    switch (kind) {
    case Kind::TooShort:
        return "TooShort(" + std::to_string(length) + ")";
    case Kind::StructType:
        return "StructType(" + std::to_string(structType) + ")";
    case Kind::ChannelCount:
        return "ChannelCount { count: " + std::to_string(count) +
               ", present: " + std::to_string(present) + " }";
    }
    return "SettingsError(?)"; // unreachable: the switch names every kind
}

std::expected<Settings, SettingsError> Settings::decode(std::span<const std::uint8_t> bytes)
{
    // The length is checked before anything is read, so the header reads below cannot throw. A
    // 10-byte payload fails here as TooShort(10).
    if (bytes.size() < kHeaderSize) return std::unexpected(SettingsError::too_short(bytes.size()));
    const RecordReader record(bytes);
    // struct_type_of has a value whenever at least 4 bytes are given, and at least 64 are present
    // here, so the dereference always finds one.
    if (const std::uint32_t marker = *struct_type_of(bytes); marker != kStructTypeMarker) {
        return std::unexpected(SettingsError::struct_type(marker));
    }
    const std::uint8_t count = record.u8(kOffsetChannelCount);
    // Counts only whole entries. A record of 64 + 20 bytes holds 20 / 8 = 2 entries, and its 4
    // leftover bytes are ignored.
    const std::size_t present = (bytes.size() - kHeaderSize) / kChannelEntrySize;
    // Count 3 with 2 entries present fails as ChannelCount { count: 3, present: 2 }. Count 2 with
    // 5 entries present succeeds, and only the first two entries are decoded.
    if (count > kMaxChannels || present < count) {
        return std::unexpected(SettingsError::channel_count(count, present));
    }

    // Header fields are read through a reader bounded to 64 bytes, so no header offset can reach
    // into the channel entries.
    const RecordReader header = record.at(0, kHeaderSize);
    Settings settings;
    settings.unitName = read_name(header);
    settings.unitSerialNum = header.u32(kOffsetSerial);
    settings.structVer = header.u8(kOffsetStructVer);
    settings.voicePromptsEnable = enumerated<VoicePrompts>(header, kOffsetVoicePrompts);
    settings.bootAnnounce = header.boolean(kOffsetBootAnnounce);
    settings.delayMs = header.u16(kOffsetDelay);
    settings.hphMode = enumerated<HphMode>(header, kOffsetHphMode);
    settings.led = enumerated<Led>(header, kOffsetLed);
    settings.charge = enumerated<Charge>(header, kOffsetCharge);
    settings.squelch = enumerated<Squelch>(header, kOffsetSquelch);
    settings.abButton = enumerated<ButtonFunction>(header, kOffsetAbButton);
    settings.starButton = enumerated<ButtonFunction>(header, kOffsetStarButton);
    settings.rfMode = enumerated<RfMode>(header, kOffsetRfMode);
    settings.compander = enumerated<Compander>(header, kOffsetCompander);
    settings.batteryType = enumerated<BatteryType>(header, kOffsetBatteryType);
    settings.encryption = header.u32(kOffsetEncryption);
    settings.audioEq = enumerated<AudioEq>(header, kOffsetAudioEq);
    settings.gainBoost = header.boolean(kOffsetGainBoost);
    settings.minFreq = header.u32(kOffsetMinFreq);
    settings.maxFreq = header.u32(kOffsetMaxFreq);
    settings.curPresetIndex = header.u8(kOffsetCurPreset);
    settings.hpCompressor = header.u8(kOffsetHpCompressor);
    settings.reserved51 = header.u8(kOffsetReserved51);
    settings.reserved60 = header.u32(kOffsetReserved60);

    // The unit's own channel numbers are not trusted: position decides.
    settings.channels.reserve(count);
    // Each entry gets its own 8-byte reader at 64 + 8 * i. The count check above guarantees that
    // entry count - 1 ends inside the record.
    for (std::size_t i = 0; i < count; ++i) {
        const RecordReader entry =
            record.at(kHeaderSize + i * kChannelEntrySize, kChannelEntrySize);
        Channel channel;
        channel.frequency = entry.u32(kEntryFrequency);
        // The byte at kEntryNumber is never read when decoding. A record whose entries carry the
        // numbers 5 and 5 still decodes them as 1 and 2.
        channel.channelNumber = static_cast<std::uint8_t>(i + 1);
        channel.delayEnable = entry.boolean(kEntryDelay);
        channel.votingEnable = entry.boolean(kEntryVoting);
        channel.channelEnable = entry.boolean(kEntryEnable);
        settings.channels.push_back(channel);
    }
    return settings;
}

std::optional<std::uint32_t> struct_type_of(std::span<const std::uint8_t> payload)
{
    // Fewer than 4 bytes cannot hold the marker, so a short or empty payload yields none instead
    // of a read error.
    if (payload.size() < 4) return std::nullopt;
    return RecordReader(payload).u32(kOffsetMarker);
}

std::vector<std::uint8_t> Settings::encode() const
{
    // The buffer starts zero-filled. A name shorter than 16 bytes is therefore followed by the 0
    // byte that decode stops at, and the checksum word stays 0 until it is filled in.
    std::vector<std::uint8_t> bytes(kHeaderSize + channels.size() * kChannelEntrySize, 0);
    RecordWriter record(bytes);
    RecordWriter header = record.at(0, kHeaderSize);

    header.u32(kOffsetMarker, kStructTypeMarker);
    // A longer name is cut at 15 bytes even inside a character, so that the
    // field always keeps its terminating 0 byte.
    const std::size_t name_bytes = std::min(unitName.size(), kMaxWrittenNameBytes);
    // The name's bytes are copied as they stand. Their characters are not checked here.
    header.bytes(kOffsetName,
                 std::span(reinterpret_cast<const std::uint8_t*>(unitName.data()), name_bytes));
    header.u32(kOffsetSerial, unitSerialNum);
    header.u8(kOffsetStructVer, structVer);
    header.boolean(kOffsetBootAnnounce, bootAnnounce);
    header.u16(kOffsetDelay, delayMs);
    header.u8(kOffsetHphMode, hphMode.record_byte());
    header.u8(kOffsetLed, led.record_byte());
    header.u8(kOffsetCharge, charge.record_byte());
    header.u8(kOffsetAbButton, abButton.record_byte());
    header.u8(kOffsetStarButton, starButton.record_byte());
    header.u8(kOffsetRfMode, rfMode.record_byte());
    header.u8(kOffsetCompander, compander.record_byte());
    header.u8(kOffsetBatteryType, batteryType.record_byte());
    header.u32(kOffsetEncryption, encryption);
    header.u8(kOffsetAudioEq, audioEq.record_byte());
    header.boolean(kOffsetGainBoost, gainBoost);
    // The count byte is taken from the vector's length, so it matches the number of entries
    // written below.
    header.u8(kOffsetChannelCount, static_cast<std::uint8_t>(channels.size()));
    header.u8(kOffsetCurPreset, curPresetIndex);
    header.u8(kOffsetVoicePrompts, voicePromptsEnable.record_byte());
    header.u8(kOffsetSquelch, squelch.record_byte());
    header.u8(kOffsetHpCompressor, hpCompressor);
    header.u8(kOffsetReserved51, reserved51);
    header.u32(kOffsetMinFreq, minFreq);
    header.u32(kOffsetMaxFreq, maxFreq);
    header.u32(kOffsetReserved60, reserved60);
    // This must be the last header write. The sum covers every other header word, so any header
    // field written after it would not match the checksum. It reads the finished bytes through a
    // separate reader over the same buffer.
    header.u32(kOffsetChecksum, header_checksum(RecordReader(std::span(bytes).first(kHeaderSize))));

    for (std::size_t i = 0; i < channels.size(); ++i) {
        const Channel& channel = channels[i];
        RecordWriter entry = record.at(kHeaderSize + i * kChannelEntrySize, kChannelEntrySize);
        entry.u32(kEntryFrequency, channel.frequency);
        // Unlike decode, encode writes the stored channelNumber as it is and does not renumber it.
        entry.u8(kEntryNumber, channel.channelNumber);
        entry.boolean(kEntryDelay, channel.delayEnable);
        entry.boolean(kEntryVoting, channel.votingEnable);
        entry.boolean(kEntryEnable, channel.channelEnable);
    }
    return bytes;
}

} // namespace qel
