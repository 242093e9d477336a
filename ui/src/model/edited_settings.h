// EditedSettings: the UI's editable copy of one unit's settings. The channel
// table and the settings form change it, a write sends it, the unsaved-changes
// check compares it with the unit, and a preset stores it as its JSON form
// (the preset settings object). Main thread only, like the AppState that owns
// it; it is a plain value and makes no engine call. Values are kept as they
// came, labels and texts unchecked: the engine validates what is written.
#pragma once

#include "wire/records.h"

#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace qel::ui {

// A preset settings object, and every JSON value the presets file holds:
// members stay in the order in which they were read or built.
using Json = nlohmann::ordered_json;

// The engine holds at most this many channels; a preset's later channel
// objects are ignored.
inline constexpr std::size_t kMaxPresetChannels = 10;

struct EditedChannel {
    // Wider than the wire's field, so that a hand-edited preset's value is kept
    // as written; toBridge decides what such a value becomes on the wire.
    std::int64_t frequency = 0; // kHz
    bool delayEnable = false;
    bool votingEnable = false;
    bool channelEnable = false;

    bool operator==(const EditedChannel&) const = default;
};

class EditedSettings {
public:
    // A copy of the record's name, values and channels, with the charge not
    // yet edited. rfModeEnabled decides whether the RF mode takes part in
    // comparisons and presets.
    static EditedSettings fromBridge(const wire::QelSettings& settings, bool rfModeEnabled = true);

    // The record a write sends. The serial number and the frequency range are
    // 0: the engine takes them from the unit. An integer that does not fit its
    // wire field is sent as that field's largest value, which the engine's
    // validation refuses (the delay maximum is 400 ms, a unit's range ends
    // far below the largest frequency), so it is never written as some other,
    // valid value.
    wire::QelSettings toBridge() const;

    // Whether a setting or a channel that both have differs from the
    // reference. Left out: the unit name, the charge (the caller weighs both)
    // and the number of channels.
    bool differsFrom(const wire::QelSettings& reference) const;

    // The preset settings object: "charge" only once edited, "rfMode" only
    // when offered, no name, serial number or range.
    Json toJson() const;

    // Takes every usable member of a preset settings object; returns the keys
    // whose values had the wrong type, in reading order. Missing keys are
    // skipped silently. The channel list grows to the last channel object
    // with an integer frequency, but never shrinks.
    std::vector<std::string> applyJson(const Json& object);

    bool rfModeEnabled() const { return m_rfModeEnabled; }

    bool chargeEdited = false; // set by the user or a preset, never cleared
    std::string unitName;
    std::string voicePromptsEnable;
    bool bootAnnounce = false;
    std::int64_t delayMs = 0; // wider than the wire's field, as the frequency
    std::string hphMode;
    std::string led;
    std::string charge;
    std::string squelch;
    std::string abButton;
    std::string starButton;
    std::string rfMode;
    std::string compander;
    std::string batteryType;
    std::string encryption; // six hex digits as shown
    std::string audioEq;
    bool gainBoost = false;
    std::vector<EditedChannel> channels; // position 0 is channel 1

    bool operator==(const EditedSettings&) const = default;

private:
    void applyChannels(const Json& items);

    bool m_rfModeEnabled = true;
};

} // namespace qel::ui
