// Settings records and units for the model's tests: one plausible unit
// record, varied by the test where it matters. Any thread.
#pragma once

#include "wire/records.h"

#include <cstdint>
#include <optional>
#include <string>

namespace qel::ui::testing {

// A unit record with `channels` channels at 216000 kHz + 25 kHz steps, the
// first one enabled.
inline wire::QelSettings sampleSettings(const std::string& name = "Stage",
                                        std::size_t channels = 10)
{
    wire::QelSettings settings;
    settings.unitName = name;
    settings.unitSerialNum = 4242;
    settings.voicePromptsEnable = "ON";
    settings.bootAnnounce = true;
    settings.delayMs = 120;
    settings.hphMode = "STEREO";
    settings.led = "ON";
    settings.charge = "ENABLED";
    settings.squelch = "MEDIUM";
    settings.abButton = "CHANNEL";
    settings.starButton = "ANNOUNCE";
    settings.rfMode = "DIGITAL";
    settings.compander = "ON";
    settings.batteryType = "NIMH";
    settings.encryption = "00A1B2";
    settings.audioEq = "FLAT";
    settings.gainBoost = false;
    settings.minFreq = 192000;
    settings.maxFreq = 229975;
    for (std::size_t position = 0; position < channels; ++position) {
        settings.channels.push_back(wire::QelChannel{
            static_cast<std::uint32_t>(216000 + 25 * position), false, false, position == 0});
    }
    return settings;
}

inline wire::UnitInfo unitInfo(const std::string& uuid, std::optional<wire::QelSettings> settings)
{
    return wire::UnitInfo{uuid, "/dev/tty" + uuid, std::nullopt, std::move(settings), ""};
}

inline wire::UnitInfo unitInfo(const std::string& uuid, const std::string& name,
                               std::size_t channels = 10)
{
    return unitInfo(uuid, sampleSettings(name, channels));
}

} // namespace qel::ui::testing
