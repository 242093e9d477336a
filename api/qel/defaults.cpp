// The factory defaults and the label lists. Pure; any thread. Converting them
// for the bridge is settings_conversion's job.
#include "qel/defaults.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace qel::api {

namespace {

struct DefaultChannel {
    std::uint32_t frequency; // kHz
    bool enabled;
};

// The ten factory channels in order: a channel's position, counted from 1, becomes its
// channelNumber, and only the first, eighth and tenth start enabled.
constexpr std::array<DefaultChannel, 10> kDefaultChannels{{
    {216025, true},
    {216425, false},
    {216975, false},
    {195000, false},
    {198000, false},
    {201000, false},
    {204000, false},
    {207000, true},
    {210000, false},
    {216900, true},
}};

// The default tuning range; every frequency in kDefaultChannels lies inside it.
constexpr std::uint32_t kDefaultMinFreq = 192000; // kHz
constexpr std::uint32_t kDefaultMaxFreq = 229975; // kHz

// Copies each label that Enumerated<L>::labels() yields into an owned string, keeping its order,
// so the returned list no longer depends on where the views point.
template <typename L>
std::vector<std::string> labels_of()
{
    std::vector<std::string> labels;
    for (const std::string_view label : Enumerated<L>::labels())
        labels.emplace_back(label);
    return labels;
}

} // namespace

Settings factory_default_settings()
{
    // Every field is set explicitly below, so the defaults do not rest on whatever member
    // initializers Settings has.
    Settings settings;
    settings.unitName = "";
    settings.unitSerialNum = 0;
    settings.structVer = 0;
    settings.voicePromptsEnable = VoicePromptsLabel::Center;
    settings.bootAnnounce = true;
    settings.delayMs = 0;
    settings.hphMode = HphModeLabel::Mono;
    settings.led = LedLabel::On;
    settings.charge = ChargeLabel::Slow;
    settings.squelch = SquelchLabel::Low;
    settings.abButton = ButtonFunctionLabel::Channel;
    settings.starButton = ButtonFunctionLabel::Announce;
    settings.rfMode = RfModeLabel::Digital;
    settings.compander = CompanderLabel::Off;
    settings.batteryType = BatteryTypeLabel::Nimh;
    settings.encryption = 0;
    settings.audioEq = AudioEqLabel::BoostLow;
    settings.gainBoost = true;
    settings.minFreq = kDefaultMinFreq;
    settings.maxFreq = kDefaultMaxFreq;
    settings.curPresetIndex = 0;
    settings.hpCompressor = 0;
    settings.reserved51 = 0;
    settings.reserved60 = 0;
    // Starts at 1 and rises by one per table entry, so the ten channels are numbered 1 to 10;
    // delay and voting are off on each, and only the enabled flag comes from the table.
    std::uint8_t number = 1;
    for (const DefaultChannel& channel : kDefaultChannels) {
        settings.channels.push_back({.frequency = channel.frequency,
                                     .channelNumber = number++,
                                     .delayEnable = false,
                                     .votingEnable = false,
                                     .channelEnable = channel.enabled});
    }
    return settings;
}

wire::SettingOptions setting_option_lists()
{
    // Both abButton and starButton take ButtonFunctionLabel values, so they share the one buttons
    // list.
    return {
        .voicePromptsEnable = labels_of<VoicePromptsLabel>(),
        .hphMode = labels_of<HphModeLabel>(),
        .led = labels_of<LedLabel>(),
        .charge = labels_of<ChargeLabel>(),
        .squelch = labels_of<SquelchLabel>(),
        .buttons = labels_of<ButtonFunctionLabel>(),
        .rfMode = labels_of<RfModeLabel>(),
        .compander = labels_of<CompanderLabel>(),
        .batteryType = labels_of<BatteryTypeLabel>(),
        .audioEq = labels_of<AudioEqLabel>(),
    };
}

} // namespace qel::api
