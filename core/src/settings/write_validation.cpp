// Merging edited settings with a unit's report for a write, validating the
// result against the unit, and the texts of problems and refusals. Pure; runs
// on whichever thread prepares or checks a write.
#include "settings/write_validation.h"

#include "text/hex.h"

#include <algorithm>

namespace qel {

namespace {

// A name byte the unit accepts: ASCII letters, digits, '-' and '_'.
bool is_name_byte(char c)
{
    // These are plain ASCII ranges. A byte of 0x80 or above, such as any byte of a multi-byte
    // UTF-8 character, matches none of the tests.
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '_';
}

bool is_acceptable_name(const std::string& name)
{
    // The name fails if it is empty or longer than 15 bytes, even when every byte is allowed.
    // size() counts bytes, not characters.
    return !name.empty() && name.size() <= kMaxWrittenNameBytes &&
           std::ranges::all_of(name, is_name_byte);
}

// An Unknown byte is accepted only when the unit itself reported that very
// byte: writing it back changes nothing the unit does not already hold.
template <typename E>
void check_recognised(const E& merged, const E& unit, std::string_view field,
                      std::vector<SettingsProblem>& problems)
{
    // If the unit reported an unknown byte for a field, sending that same byte passes this check.
    // Any other unknown byte adds one problem under the field's name.
    if (merged.is_unknown() && merged != unit) {
        problems.push_back(SettingsProblem::unrecognised_value(field));
    }
}

} // namespace

// Each factory fills in the kind and only that kind's fields. message() reads only those fields.
SettingsProblem SettingsProblem::range_unknown()
{
    return SettingsProblem{.kind = Kind::RangeUnknown};
}

SettingsProblem SettingsProblem::bad_name()
{
    return SettingsProblem{.kind = Kind::BadName};
}

SettingsProblem SettingsProblem::delay_too_long(std::uint16_t delay_ms)
{
    return SettingsProblem{.kind = Kind::DelayTooLong, .delayMs = delay_ms};
}

SettingsProblem SettingsProblem::encryption_too_long(std::uint32_t code)
{
    return SettingsProblem{.kind = Kind::EncryptionTooLong, .encryption = code};
}

SettingsProblem SettingsProblem::channel_out_of_range(std::size_t channel, std::uint32_t frequency,
                                                      std::uint32_t min_freq,
                                                      std::uint32_t max_freq)
{
    return SettingsProblem{.kind = Kind::ChannelOutOfRange,
                           .channel = channel,
                           .frequency = frequency,
                           .minFreq = min_freq,
                           .maxFreq = max_freq};
}

SettingsProblem SettingsProblem::channel_off_step(std::size_t channel, std::uint32_t frequency)
{
    return SettingsProblem{
        .kind = Kind::ChannelOffStep, .channel = channel, .frequency = frequency};
}

SettingsProblem SettingsProblem::unrecognised_value(std::string_view field)
{
    return SettingsProblem{.kind = Kind::UnrecognisedValue, .field = field};
}

std::string SettingsProblem::message() const
{
    using std::to_string;
    switch (kind) {
    case Kind::RangeUnknown:
        return "the unit has not reported its frequency range yet";
    case Kind::BadName:
        return "unit name must be 1-15 characters of A-Z, a-z, 0-9, '-' or '_'";
    case Kind::DelayTooLong:
        return "delay " + to_string(delayMs) + " ms is over the " + to_string(kMaxDelayMs) +
               " ms maximum";
    case Kind::EncryptionTooLong:
        return "encryption code 0x" + upper_hex(encryption) + " is more than 6 hex digits";
    case Kind::ChannelOutOfRange:
        return "channel " + to_string(channel) + ": " + to_string(frequency) +
               " kHz is outside this unit's " + to_string(minFreq) + "-" + to_string(maxFreq) +
               " kHz range";
    case Kind::ChannelOffStep:
        return "channel " + to_string(channel) + ": " + to_string(frequency) +
               " kHz is not on the " + to_string(kFrequencyStepKhz) + " kHz step";
    case Kind::UnrecognisedValue:
        return std::string(field) + " has a value this app does not recognise";
    }
    return "unknown settings problem"; // unreachable: the switch names every kind
}

WriteError WriteError::not_connected(std::string uuid)
{
    return WriteError{.kind = Kind::NotConnected, .uuid = std::move(uuid)};
}

WriteError WriteError::no_settings(std::string uuid)
{
    return WriteError{.kind = Kind::NoSettings, .uuid = std::move(uuid)};
}

WriteError WriteError::invalid(std::string uuid, std::vector<SettingsProblem> problems)
{
    return WriteError{
        .kind = Kind::Invalid, .uuid = std::move(uuid), .problems = std::move(problems)};
}

WriteError WriteError::still_confirming(std::string uuid)
{
    return WriteError{.kind = Kind::StillConfirming, .uuid = std::move(uuid)};
}

// Only Invalid can give several texts, one per problem in the order validate found them. An
// Invalid error with no problems gives an empty list, and every other kind gives exactly one text.
std::vector<std::string> WriteError::messages() const
{
    switch (kind) {
    case Kind::NotConnected:
        return {"unit " + uuid + " is not connected"};
    case Kind::NoSettings:
        return {"unit " + uuid + " has not reported its settings yet"};
    case Kind::Invalid: {
        std::vector<std::string> texts;
        texts.reserve(problems.size());
        for (const SettingsProblem& problem : problems)
            texts.push_back(problem.message());
        return texts;
    }
    case Kind::StillConfirming:
        return {"unit " + uuid + " is still confirming the previous write"};
    }
    return {"unit " + uuid + " refused the write"}; // unreachable: every kind is named
}

// given is taken by value so that the caller's edits can be moved in. Fields the unit owns are
// then overwritten from its report.
Settings merge_for_write(Settings given, const Settings& unit, bool keepName, bool keepCharge)
{
    Settings merged = std::move(given);
    if (keepName) merged.unitName = unit.unitName;
    if (keepCharge) merged.charge = unit.charge;
    // These fields always come from the unit, whatever was given. The written record repeats what
    // the unit reported for its identity, its range, its preset, its compressor and its reserved
    // bytes.
    merged.unitSerialNum = unit.unitSerialNum;
    merged.structVer = unit.structVer;
    merged.rfMode = unit.rfMode;
    merged.minFreq = unit.minFreq;
    merged.maxFreq = unit.maxFreq;
    merged.curPresetIndex = unit.curPresetIndex;
    merged.hpCompressor = unit.hpCompressor;
    merged.reserved51 = unit.reserved51;
    merged.reserved60 = unit.reserved60;

    // The unit has a fixed number of channels: extra given channels are
    // dropped, and channels not given stay as the unit reported them.
    const std::size_t unit_count = unit.channels.size();
    // If the unit has 4 channels and 6 are given, channels 5 and 6 are dropped. If 2 are given,
    // channels 3 and 4 are copied from the unit's report.
    if (merged.channels.size() > unit_count) merged.channels.resize(unit_count);
    for (std::size_t i = merged.channels.size(); i < unit_count; ++i) {
        merged.channels.push_back(unit.channels[i]);
    }
    // Channels are renumbered 1..n after trimming and filling. encode writes numbers as they
    // stand, so the record then carries positions.
    for (std::size_t i = 0; i < merged.channels.size(); ++i) {
        merged.channels[i].channelNumber = static_cast<std::uint8_t>(i + 1);
    }
    return merged;
}

std::vector<SettingsProblem> Settings::validate(const Settings& unit) const
{
    std::vector<SettingsProblem> problems;
    // The range counts as known only when its lower end is nonzero and below the upper end. 0-0
    // and 500-400 both add RangeUnknown.
    const bool range_known = unit.minFreq != 0 && unit.minFreq < unit.maxFreq;
    // No check stops the ones after it, so a single call lists every problem it finds, in checking
    // order.
    if (!range_known) problems.push_back(SettingsProblem::range_unknown());
    if (!is_acceptable_name(unitName)) problems.push_back(SettingsProblem::bad_name());
    if (delayMs > kMaxDelayMs) problems.push_back(SettingsProblem::delay_too_long(delayMs));
    if (encryption > kMaxEncryption) {
        problems.push_back(SettingsProblem::encryption_too_long(encryption));
    }

    for (std::size_t i = 0; i < channels.size(); ++i) {
        const std::uint32_t frequency = channels[i].frequency;
        // Without a known range only the upper bound means anything: a unit
        // reporting 0-0 refuses every channel above 0 kHz.
        const bool below = range_known && frequency < unit.minFreq;
        if (below || frequency > unit.maxFreq) {
            // Channel numbers in problems count from 1, matching the renumbering done by
            // merge_for_write.
            problems.push_back(SettingsProblem::channel_out_of_range(i + 1, frequency, unit.minFreq,
                                                                     unit.maxFreq));
        }
        // The step test runs even when the range test has failed, so one channel can add two
        // problems.
        if (frequency % kFrequencyStepKhz != 0) {
            problems.push_back(SettingsProblem::channel_off_step(i + 1, frequency));
        }
    }

    // Squelch is not checked: any level byte maps to a label when read.
    check_recognised(voicePromptsEnable, unit.voicePromptsEnable, "voice_prompts", problems);
    check_recognised(hphMode, unit.hphMode, "hph_mode", problems);
    check_recognised(led, unit.led, "led", problems);
    // After merge_for_write with keepCharge set, charge equals the unit's value, so this check
    // cannot fire for it.
    check_recognised(charge, unit.charge, "charge", problems);
    check_recognised(abButton, unit.abButton, "ab_button", problems);
    check_recognised(starButton, unit.starButton, "star_button", problems);
    // merge_for_write always copies rfMode from the unit, so this check can only fire for settings
    // validated without that merge.
    check_recognised(rfMode, unit.rfMode, "rf_mode", problems);
    check_recognised(compander, unit.compander, "compander", problems);
    check_recognised(batteryType, unit.batteryType, "battery_type", problems);
    check_recognised(audioEq, unit.audioEq, "audio_eq", problems);
    return problems;
}

} // namespace qel
