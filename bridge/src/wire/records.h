// The seven records that cross the call bridge, as plain values. Any thread.
// Their byte layouts are in record_codec.h; what the labels and codes mean
// belongs to the engine's settings conversion, not to this file.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace qel::wire {

// One channel; its position in QelSettings::channels is its channel number
// minus one.
struct QelChannel {
    std::uint32_t frequency = 0; // kHz
    bool delayEnable = false;
    bool votingEnable = false;
    bool channelEnable = false;

    bool operator==(const QelChannel&) const = default;
};

// The settings of one unit as they cross the bridge, fields in wire order.
// Enumerated settings are labels (or a raw value's decimal text), the
// encryption code six hex digits.
struct QelSettings {
    std::string unitName;
    std::uint32_t unitSerialNum = 0;
    std::string voicePromptsEnable;
    bool bootAnnounce = false;
    std::uint16_t delayMs = 0;
    std::string hphMode;
    std::string led;
    std::string charge;
    std::string squelch;
    std::string abButton;
    std::string starButton;
    std::string rfMode;
    std::string compander;
    std::string batteryType;
    std::string encryption;
    std::string audioEq;
    bool gainBoost = false;
    std::uint32_t minFreq = 0; // kHz
    std::uint32_t maxFreq = 0; // kHz
    std::vector<QelChannel> channels;

    bool operator==(const QelSettings&) const = default;
};

// One announced unit as list_units reports it.
struct UnitInfo {
    std::string uuid;
    std::string port;
    std::optional<std::string> version;
    std::optional<QelSettings> settings;
    std::string settingsJson; // empty when there are no settings

    bool operator==(const UnitInfo&) const = default;
};

// One refused unit in the reply of write_all_units, with its problems. An
// accepted write replies with no entry at all.
struct UnitWriteResult {
    std::string uuid; // empty when the refusal concerns no single unit
    std::string unitName;
    std::vector<std::string> problems;

    bool operator==(const UnitWriteResult&) const = default;
};

// The allowed labels of the enumerated settings; buttons serves both the A/B
// and the * button.
struct SettingOptions {
    std::vector<std::string> voicePromptsEnable;
    std::vector<std::string> hphMode;
    std::vector<std::string> led;
    std::vector<std::string> charge;
    std::vector<std::string> squelch;
    std::vector<std::string> buttons;
    std::vector<std::string> rfMode;
    std::vector<std::string> compander;
    std::vector<std::string> batteryType;
    std::vector<std::string> audioEq;

    bool operator==(const SettingOptions&) const = default;
};

struct BuildFeatures {
    bool rfModeEnabled = false;

    bool operator==(const BuildFeatures&) const = default;
};

// The event union. The variants' order in QelEvent is their wire tag, which is
// also the tag of the engine's own event of the same kind.
namespace event {

struct Connected {
    std::string uuid;
    std::string port;
    bool operator==(const Connected&) const = default;
};

struct Disconnected {
    std::string uuid;
    std::string reason;
    bool operator==(const Disconnected&) const = default;
};

struct Settings {
    std::string uuid;
    QelSettings settings;
    bool operator==(const Settings&) const = default;
};

struct Version {
    std::string uuid;
    std::string text;
    bool operator==(const Version&) const = default;
};

struct WriteFinished {
    std::string uuid;
    bool ok = false;
    std::string message;
    bool operator==(const WriteFinished&) const = default;
};

struct OpenProblems {
    std::vector<std::string> problems;
    bool operator==(const OpenProblems&) const = default;
};

} // namespace event

using QelEvent = std::variant<event::Connected, event::Disconnected, event::Settings,
                              event::Version, event::WriteFinished, event::OpenProblems>;

} // namespace qel::wire
