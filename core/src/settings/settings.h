// The binary settings record a unit reports and is written with, and its
// in-memory form `Settings`. Plain values and pure functions: any thread may
// call them. Talking to the unit, framing and judging values are elsewhere.
#pragma once

#include "settings/enumerated.h"

#include <cstddef>
#include <cstdint>
#include <expected>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace qel {

struct SettingsProblem; // settings/write_validation.h

// Layout constants of the record.
inline constexpr std::uint32_t kStructTypeMarker = 0x11223344;
inline constexpr std::size_t kHeaderSize = 64;
inline constexpr std::size_t kChannelEntrySize = 8;
inline constexpr std::size_t kMaxChannels = 10;
inline constexpr std::size_t kNameFieldSize = 16;
// The name field always ends with a 0 byte when written.
inline constexpr std::size_t kMaxWrittenNameBytes = kNameFieldSize - 1;

// Why a received record could not be decoded.
struct SettingsError {
    enum class Kind : std::uint8_t {
        TooShort,     // fewer than 64 bytes: `length`
        StructType,   // wrong marker: `structType` holds the u32 at offset 0
        ChannelCount, // `count` above 10, or fewer than `count` entries `present`
    };

    Kind kind = Kind::TooShort;
    std::size_t length = 0;
    std::uint32_t structType = 0;
    std::uint8_t count = 0;
    std::size_t present = 0;

    static SettingsError too_short(std::size_t length);
    static SettingsError struct_type(std::uint32_t found);
    static SettingsError channel_count(std::uint8_t count, std::size_t present);

    // The text of the trace line for a record that was not decoded:
    // "TooShort(63)", "StructType(304231236)",
    // "ChannelCount { count: 11, present: 0 }".
    std::string diagnostic() const;

    bool operator==(const SettingsError&) const = default;
};

struct Channel {
    std::uint32_t frequency = 0;    // kHz
    std::uint8_t channelNumber = 0; // counted from 1
    bool delayEnable = false;
    bool votingEnable = false;
    bool channelEnable = false;

    bool operator==(const Channel&) const = default;
};

// One unit's settings, fields in record order. A plain value: whoever holds
// one owns it, and it is copied whenever it is shared.
struct Settings {
    std::string unitName{}; // UTF-8
    std::uint32_t unitSerialNum = 0;
    std::uint8_t structVer = 0;
    VoicePrompts voicePromptsEnable{};
    bool bootAnnounce = false;
    std::uint16_t delayMs = 0;
    HphMode hphMode{};
    Led led{};
    Charge charge{};
    Squelch squelch{};
    ButtonFunction abButton{};
    ButtonFunction starButton{};
    RfMode rfMode{};
    Compander compander{};
    BatteryType batteryType{};
    std::uint32_t encryption = 0;
    AudioEq audioEq{};
    bool gainBoost = false;
    std::uint32_t minFreq = 0; // kHz
    std::uint32_t maxFreq = 0; // kHz
    std::uint8_t curPresetIndex = 0;
    std::uint8_t hpCompressor = 0;
    std::uint8_t reserved51 = 0;
    std::uint32_t reserved60 = 0;
    std::vector<Channel> channels{}; // the record's channel count is its length

    bool operator==(const Settings&) const = default;

    // Decodes a received record. Only the length, the marker and the channel
    // count can make it fail; the checksum, unknown bytes and odd numbers are
    // kept for validation to judge. Bytes after the counted entries are ignored.
    [[nodiscard]] static std::expected<Settings, SettingsError>
    decode(std::span<const std::uint8_t> bytes);

    // The record bytes to write: 64 + 8 per channel, checksum filled in, a name
    // cut to 15 bytes, channel numbers as they stand. Cannot fail.
    [[nodiscard]] std::vector<std::uint8_t> encode() const;

    // JSON value with keys in byte order, for comparing a write with what the
    // unit reports back (settings/settings_json.cpp).
    [[nodiscard]] nlohmann::json to_json_value() const;

    // Two-space-indented JSON text with keys in field order and no trailing
    // newline, for showing (settings/settings_json.cpp).
    [[nodiscard]] std::string to_pretty_json() const;

    // Problems of these merged settings for the unit whose last report is
    // `unit`, in checking order; empty when they may be written
    // (settings/write_validation.cpp).
    [[nodiscard]] std::vector<SettingsProblem> validate(const Settings& unit) const;
};

// The struct type a settings payload begins with (its first four bytes, little
// endian); none when the payload is shorter than that. A record is a settings
// record only when this is kStructTypeMarker.
[[nodiscard]] std::optional<std::uint32_t> struct_type_of(std::span<const std::uint8_t> payload);

} // namespace qel
