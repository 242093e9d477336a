// The unit calls: list, write one, write all, check, re-read, and add or
// remove simulated units. Each runs on a bridge pool worker, concurrently with
// the others; they hold no lock of their own and take the units lock only
// inside the manager's operations, one lock period at a time.
#include "qel/calls.h"
#include "qel/engine_start.h"
#include "qel/pretty_json_cache.h"
#include "qel/settings_conversion.h"
#include "sim/sim_units.h"

#include <algorithm>
#include <stdexcept>
#include <utility>

namespace qel::api {

namespace {

constexpr std::string_view kNoUnitReported = "no unit has reported settings yet";

const UnitSnapshot* find_unit(const std::vector<UnitSnapshot>& units, const std::string& uuid)
{
    const auto found = std::ranges::find(units, uuid, &UnitSnapshot::uuid);
    return found == units.end() ? nullptr : &*found;
}

wire::UnitInfo unit_info(UnitSnapshot& unit)
{
    wire::UnitInfo info;
    info.uuid = std::move(unit.uuid);
    info.port = std::move(unit.port);
    info.version = std::move(unit.version);
    if (unit.settings) {
        info.settings = to_qel_settings(*unit.settings);
        info.settingsJson = pretty_json_cache().text_for(info.uuid, *unit.settings);
    }
    return info;
}

} // namespace

std::vector<wire::UnitInfo> list_units()
{
    const Manager& manager = require_manager();
    std::vector<UnitSnapshot> units = manager.snapshot();
    std::vector<wire::UnitInfo> infos;
    infos.reserve(units.size());
    std::vector<std::string> listed;
    listed.reserve(units.size());
    for (UnitSnapshot& unit : units) {
        listed.push_back(unit.uuid);
        infos.push_back(unit_info(unit));
    }
    pretty_json_cache().keep_only(listed);
    return infos;
}

std::vector<std::string> write_unit(std::string uuid, wire::QelSettings settings, bool keep_name,
                                    bool keep_charge)
{
    const Manager& manager = require_manager();
    const std::vector<UnitSnapshot> units = manager.snapshot();
    const UnitSnapshot* unit = find_unit(units, uuid);
    if (unit == nullptr || !unit->settings) {
        return write_error_messages(WriteError::no_settings(std::move(uuid)));
    }

    auto converted = from_qel_settings(settings, *unit->settings);
    if (!converted) return {std::move(converted.error())};

    // The unit may have changed since the snapshot; the write checks
    // everything again under the units lock.
    auto written = manager.write(uuid, std::move(*converted), keep_name, keep_charge);
    if (!written) return write_error_messages(std::move(written.error()));
    return {};
}

std::vector<std::string> check_settings(std::string uuid, wire::QelSettings settings)
{
    const Manager& manager = require_manager();
    const std::vector<UnitSnapshot> units = manager.snapshot();
    const UnitSnapshot* unit = find_unit(units, uuid);
    if (unit == nullptr || !unit->settings) return {};

    auto converted = from_qel_settings(settings, *unit->settings);
    if (!converted) return {std::move(converted.error())};

    const Settings merged = merge_for_write(std::move(*converted), *unit->settings,
                                            /*keepName=*/false, /*keepCharge=*/false);
    std::vector<std::string> texts;
    for (const SettingsProblem& problem : merged.validate(*unit->settings))
        texts.push_back(problem.message());
    return texts;
}

void read_unit(std::string uuid)
{
    require_manager().refresh(uuid);
}

std::vector<wire::UnitWriteResult> write_all_units(wire::QelSettings settings, bool keep_charge)
{
    const Manager& manager = require_manager();
    const std::vector<UnitSnapshot> units = manager.snapshot();

    // The first unit (in uuid order) with settings supplies what the bridge
    // record does not carry; every unit is then merged against its own.
    const auto template_unit = std::ranges::find_if(
        units, [](const UnitSnapshot& unit) { return unit.settings.has_value(); });
    if (template_unit == units.end()) {
        return {{.uuid = "", .unitName = "", .problems = {std::string(kNoUnitReported)}}};
    }

    auto converted = from_qel_settings(settings, *template_unit->settings);
    if (!converted) {
        return {{.uuid = "", .unitName = "", .problems = {std::move(converted.error())}}};
    }

    // A unit that is open but not announced is not in the snapshot, and one
    // without settings has no name to show.
    auto name_of = [&](const std::string& uuid) {
        const UnitSnapshot* unit = find_unit(units, uuid);
        return unit != nullptr && unit->settings ? unit->settings->unitName : std::string();
    };
    auto written = manager.request_write_all(*converted, keep_charge);
    // Accepted: the empty list. Callers read any result as refusals, so the
    // units written are not named.
    if (written) return {};
    std::vector<wire::UnitWriteResult> results;
    for (WriteError& refusal : written.error()) {
        std::string name = name_of(refusal.uuid);
        std::string uuid = refusal.uuid;
        results.push_back({.uuid = std::move(uuid),
                           .unitName = std::move(name),
                           .problems = write_error_messages(std::move(refusal))});
    }
    return results;
}

void add_simulated_unit(std::string name, std::int32_t serial_number, std::int32_t min_freq_khz,
                        std::int32_t max_freq_khz, std::int32_t channel_count)
{
    // Outside simulation this call does nothing, not even the start check.
    if (!simulating()) return;
    const Manager& manager = require_manager();
    // The signed arguments are taken bit for bit as unsigned numbers.
    auto added = add_sim_unit(manager, name, static_cast<std::uint32_t>(serial_number),
                              static_cast<std::uint32_t>(min_freq_khz),
                              static_cast<std::uint32_t>(max_freq_khz),
                              static_cast<std::uint32_t>(channel_count));
    // The call has no result to carry a refusal, so a unit that could not be
    // made fails the call with the reason.
    if (!added) throw std::invalid_argument(added.error().message());
}

void remove_simulated_unit(std::string name)
{
    // An unknown name is not an error: the unit may already be gone.
    (void)sim_units().unplug(name);
}

} // namespace qel::api
