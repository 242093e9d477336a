// Making simulated units and keeping their unplugged flags. add_sim_unit runs
// on the engine's start-up or on a bridge worker; unplug on a bridge worker.
// The simulated unit itself is sim_port.cpp.
#include "sim/sim_units.h"

#include "settings/write_validation.h"

#include <memory>

namespace qel {

namespace {

constexpr std::uint8_t kSimStructVer = 5;
constexpr std::uint8_t kSimReserved51 = 1;

} // namespace

std::string AddSimUnitError::message() const
{
    return "a simulated unit has at most " + std::to_string(kMaxSimChannels) + " channels; " +
           std::to_string(count) + " were asked for";
}

void SimUnits::insert(const std::string& name, std::shared_ptr<UnplugFlag> flag)
{
    std::lock_guard lock(m_mutex);
    m_units.insert_or_assign(name, std::move(flag));
}

bool SimUnits::unplug(const std::string& name)
{
    std::lock_guard lock(m_mutex);
    const auto unit = m_units.find(name);
    if (unit == m_units.end()) return false;
    unit->second->unplug();
    m_units.erase(unit);
    return true;
}

SimUnits& sim_units()
{
    // Never destroyed: a bridge worker may still add or unplug a unit while
    // the process runs its exit handlers, and nothing joins those threads.
    static SimUnits* const registry = new SimUnits;
    return *registry;
}

Settings sim_unit_settings(std::uint32_t serial, std::uint32_t lowest, std::uint32_t highest,
                           std::uint32_t count)
{
    // Unsigned arithmetic throughout: a range given upside down wraps, as
    // the unit's own firmware would compute it.
    std::uint32_t step = (highest - lowest) / (count + 1);
    step -= step % kFrequencyStepKhz;

    Settings settings;
    settings.unitName = "SIM-" + std::to_string(serial);
    settings.unitSerialNum = serial;
    settings.structVer = kSimStructVer;
    settings.voicePromptsEnable = VoicePromptsLabel::Off;
    settings.bootAnnounce = false;
    settings.delayMs = 0;
    settings.hphMode = HphModeLabel::Mono;
    settings.led = LedLabel::On;
    settings.charge = ChargeLabel::Slow;
    settings.squelch = SquelchLabel::Med;
    settings.abButton = ButtonFunctionLabel::Channel;
    settings.starButton = ButtonFunctionLabel::Announce;
    settings.rfMode = RfModeLabel::Digital;
    settings.compander = CompanderLabel::Off;
    settings.batteryType = BatteryTypeLabel::Alkaline;
    settings.encryption = 0;
    settings.audioEq = AudioEqLabel::Normal;
    settings.gainBoost = false;
    settings.minFreq = lowest;
    settings.maxFreq = highest;
    settings.curPresetIndex = 0;
    settings.hpCompressor = 0;
    settings.reserved51 = kSimReserved51;
    settings.reserved60 = 0;
    for (std::uint32_t k = 1; k <= count; ++k) {
        settings.channels.push_back(Channel{
            .frequency = lowest + k * step,
            .channelNumber = static_cast<std::uint8_t>(k),
            .delayEnable = false,
            .votingEnable = false,
            .channelEnable = k == 1,
        });
    }
    return settings;
}

std::expected<void, AddSimUnitError> add_sim_unit(const Manager& manager, const std::string& name,
                                                  std::uint32_t serial, std::uint32_t lowest,
                                                  std::uint32_t highest, std::uint32_t count)
{
    // Also keeps count + 1 from wrapping to 0 in the step's division.
    if (count > kMaxSimChannels) return std::unexpected(AddSimUnitError{count});

    auto unplugged = std::make_shared<UnplugFlag>();
    auto port = std::make_unique<SimPort>(serial, sim_unit_settings(serial, lowest, highest, count),
                                          unplugged);
    // The registry lock is let go before spawn_worker takes the units lock.
    sim_units().insert(name, std::move(unplugged));
    manager.spawn_worker(name, "simulator", std::move(port));
    return {};
}

} // namespace qel
