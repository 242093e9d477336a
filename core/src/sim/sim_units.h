// Simulated units: add_sim_unit makes one and starts its device worker, and
// the registry SIM_UNITS (sim_units()) keeps each unit's unplugged flag under
// its name. Any thread. Nothing here talks to real ports.
#pragma once

#include "manager/manager.h"
#include "sim/sim_port.h"

#include <cstdint>
#include <expected>
#include <map>
#include <mutex>
#include <string>

namespace qel {

// A settings report of more channels than this does not fit into a frame.
inline constexpr std::uint32_t kMaxSimChannels = 23;

// Why a simulated unit could not be made.
struct AddSimUnitError {
    std::uint32_t count = 0; // the channel count asked for

    // "a simulated unit has at most 23 channels; 24 were asked for"
    std::string message() const;
};

// The process-wide registry of simulated units: name to unplugged flag.
// Created empty on first use; its lock is never held with another.
class SimUnits {
public:
    // Maps the name to the flag; an entry of the same name is replaced and
    // its flag dropped unset.
    void insert(const std::string& name, std::shared_ptr<UnplugFlag> flag);

    // Removes the name and sets its flag, so that the unit's port fails every
    // read from now on; false for a name that is not registered.
    bool unplug(const std::string& name);

private:
    std::mutex m_mutex;
    std::map<std::string, std::shared_ptr<UnplugFlag>> m_units;
};

SimUnits& sim_units();

// Makes a simulated unit under `name` with channels spread evenly between
// `lowest` and `highest` (kHz) on the 5 kHz step, registers it and starts its
// worker through Manager::spawn_worker. Refuses a channel count whose report
// could not be framed (above 23). Throws what spawn_worker throws, and
// std::system_error when the unplug flag's descriptor cannot be made.
[[nodiscard]] std::expected<void, AddSimUnitError>
add_sim_unit(const Manager& manager, const std::string& name, std::uint32_t serial,
             std::uint32_t lowest, std::uint32_t highest, std::uint32_t count);

// The settings a new simulated unit starts with.
Settings sim_unit_settings(std::uint32_t serial, std::uint32_t lowest, std::uint32_t highest,
                           std::uint32_t count);

} // namespace qel
