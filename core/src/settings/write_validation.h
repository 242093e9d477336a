// What a write really sends to a unit (the merge of the edited settings with
// the unit's last report), the problems that make merged settings
// unacceptable, and the refusals of a write. Pure values and functions; any
// thread. Deciding when to write and sending are the manager's and worker's.
#pragma once

#include "settings/settings.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace qel {

inline constexpr std::uint16_t kMaxDelayMs = 400;
inline constexpr std::uint32_t kMaxEncryption = 0xFFFFFF;
inline constexpr std::uint32_t kFrequencyStepKhz = 5;

// One reason why merged settings are not acceptable for a unit. Only the
// members that belong to `kind` carry meaning; the others stay 0 or empty.
struct SettingsProblem {
    enum class Kind : std::uint8_t {
        RangeUnknown,      // the unit's frequency range is not known yet
        BadName,           // the name is empty, too long or has a refused byte
        DelayTooLong,      // `delayMs`
        EncryptionTooLong, // `encryption`
        ChannelOutOfRange, // `channel`, `frequency`, `minFreq`, `maxFreq`
        ChannelOffStep,    // `channel`, `frequency`
        UnrecognisedValue, // `field`
    };

    Kind kind = Kind::RangeUnknown;
    std::uint16_t delayMs = 0;
    std::uint32_t encryption = 0;
    std::size_t channel = 0; // counted from 1
    std::uint32_t frequency = 0;
    std::uint32_t minFreq = 0;
    std::uint32_t maxFreq = 0;
    std::string_view field{}; // a fixed text such as "hph_mode"

    static SettingsProblem range_unknown();
    static SettingsProblem bad_name();
    static SettingsProblem delay_too_long(std::uint16_t delay_ms);
    static SettingsProblem encryption_too_long(std::uint32_t code);
    static SettingsProblem channel_out_of_range(std::size_t channel, std::uint32_t frequency,
                                                std::uint32_t min_freq, std::uint32_t max_freq);
    static SettingsProblem channel_off_step(std::size_t channel, std::uint32_t frequency);
    static SettingsProblem unrecognised_value(std::string_view field);

    // The text shown to the user, such as
    // "delay 401 ms is over the 400 ms maximum".
    std::string message() const;

    bool operator==(const SettingsProblem&) const = default;
};

// Why a write to one unit is refused. `uuid` is the caller's text.
struct WriteError {
    enum class Kind : std::uint8_t {
        NotConnected,
        NoSettings,
        Invalid, // `problems`: every problem validation found, in its order
        StillConfirming,
    };

    Kind kind = Kind::NotConnected;
    std::string uuid{};
    std::vector<SettingsProblem> problems{};

    static WriteError not_connected(std::string uuid);
    static WriteError no_settings(std::string uuid);
    static WriteError invalid(std::string uuid, std::vector<SettingsProblem> problems);
    static WriteError still_confirming(std::string uuid);

    // The display texts: one for a unit's state, or one per problem of
    // Invalid (which does not name the unit).
    std::vector<std::string> messages() const;

    bool operator==(const WriteError&) const = default;
};

// The settings a write really sends: `given` with everything the user does not
// edit taken from `unit` (serial number, structure version, RF mode, frequency
// range, housekeeping bytes), the name and charge taken from `unit` when asked
// to keep them, and exactly the unit's number of channels, renumbered 1 to n.
[[nodiscard]] Settings merge_for_write(Settings given, const Settings& unit, bool keepName,
                                       bool keepCharge);

} // namespace qel
