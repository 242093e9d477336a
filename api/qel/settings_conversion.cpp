// Settings to QelSettings and back, and the texts of a refused write. Pure;
// runs on whichever thread calls it. The values are judged later by the merge
// and validation, not here.
#include "qel/settings_conversion.h"

#include "text/hex.h"

#include <cstddef>

namespace qel::api {

namespace {

constexpr std::size_t kEncryptionDigits = 6;
constexpr std::uint8_t kMaxRecordByte = 255;

} // namespace

std::string label_or_number(std::optional<std::string_view> label, std::uint8_t raw)
{
    if (label) return std::string(*label);
    return std::to_string(raw);
}

std::optional<std::uint8_t> parse_record_number(std::string_view text)
{
    if (text.starts_with('+')) text.remove_prefix(1);
    if (text.empty()) return std::nullopt;
    unsigned value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + static_cast<unsigned>(c - '0');
        // Stop before a long run of digits can overflow; leading zeros keep
        // the value small and are fine.
        if (value > kMaxRecordByte) return std::nullopt;
    }
    return static_cast<std::uint8_t>(value);
}

std::string encryption_text(std::uint32_t code)
{
    return upper_hex(code, kEncryptionDigits);
}

std::optional<std::uint32_t> parse_encryption(std::string_view text)
{
    if (text.size() != kEncryptionDigits) return std::nullopt;
    std::uint32_t code = 0;
    for (const char c : text) {
        const int digit = hex_digit_value(c);
        if (digit < 0) return std::nullopt;
        code = (code << 4) | static_cast<std::uint32_t>(digit);
    }
    return code;
}

wire::QelSettings to_qel_settings(const Settings& settings)
{
    wire::QelSettings record;
    record.unitName = settings.unitName;
    record.unitSerialNum = settings.unitSerialNum;
    record.voicePromptsEnable = label_or_number(settings.voicePromptsEnable);
    record.bootAnnounce = settings.bootAnnounce;
    record.delayMs = settings.delayMs;
    record.hphMode = label_or_number(settings.hphMode);
    record.led = label_or_number(settings.led);
    record.charge = label_or_number(settings.charge);
    record.squelch = label_or_number(settings.squelch);
    record.abButton = label_or_number(settings.abButton);
    record.starButton = label_or_number(settings.starButton);
    record.rfMode = label_or_number(settings.rfMode);
    record.compander = label_or_number(settings.compander);
    record.batteryType = label_or_number(settings.batteryType);
    record.encryption = encryption_text(settings.encryption);
    record.audioEq = label_or_number(settings.audioEq);
    record.gainBoost = settings.gainBoost;
    record.minFreq = settings.minFreq;
    record.maxFreq = settings.maxFreq;
    record.channels.reserve(settings.channels.size());
    for (const Channel& channel : settings.channels) {
        record.channels.push_back({.frequency = channel.frequency,
                                   .delayEnable = channel.delayEnable,
                                   .votingEnable = channel.votingEnable,
                                   .channelEnable = channel.channelEnable});
    }
    return record;
}

std::expected<Settings, std::string> from_qel_settings(const wire::QelSettings& record,
                                                       const Settings& base)
{
    Settings result = base;

    // The fields are read in a fixed order and only the first bad one is
    // reported, so the user sees one clear text rather than a cascade.
    std::optional<std::string> error;
    auto take = [&error]<typename L>(Enumerated<L>& target, std::string_view name,
                                     const std::string& text) {
        if (error) return;
        if (auto value = parse_enumerated<L>(text)) {
            target = *value;
        } else {
            error = std::string(name) + " has an invalid value: " + text;
        }
    };
    take(result.voicePromptsEnable, "voice prompts", record.voicePromptsEnable);
    take(result.hphMode, "headphone mode", record.hphMode);
    take(result.led, "LED", record.led);
    take(result.charge, "charge", record.charge);
    take(result.squelch, "squelch", record.squelch);
    take(result.abButton, "A/B button", record.abButton);
    take(result.starButton, "* button", record.starButton);
    take(result.rfMode, "RF mode", record.rfMode);
    take(result.compander, "compander", record.compander);
    take(result.batteryType, "battery type", record.batteryType);
    if (!error) {
        if (auto code = parse_encryption(record.encryption)) {
            result.encryption = *code;
        } else {
            error = "encryption must be exactly 6 hex digits";
        }
    }
    take(result.audioEq, "bass boost", record.audioEq);
    if (error) return std::unexpected(std::move(*error));

    result.unitName = record.unitName;
    result.bootAnnounce = record.bootAnnounce;
    result.delayMs = record.delayMs;
    result.gainBoost = record.gainBoost;
    result.channels.clear();
    result.channels.reserve(record.channels.size());
    for (std::size_t i = 0; i < record.channels.size(); ++i) {
        const wire::QelChannel& channel = record.channels[i];
        // The number byte wraps past 255 channels; the merge cuts the list to
        // the unit's own channel count and renumbers it before anything is
        // written, so such a number never reaches a unit.
        result.channels.push_back({.frequency = channel.frequency,
                                   .channelNumber = static_cast<std::uint8_t>(i + 1),
                                   .delayEnable = channel.delayEnable,
                                   .votingEnable = channel.votingEnable,
                                   .channelEnable = channel.channelEnable});
    }
    return result;
}

std::vector<std::string> write_error_messages(WriteError error)
{
    return error.messages();
}

} // namespace qel::api
