// The fourteen numbered calls of the bridge: ids, names and modes. Any
// thread; constant data. Argument layouts are in call_args.h, replies in
// reply.h.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace qel::wire {

enum class CallId : std::int32_t {
    BuildFeatures = 1,
    CheckSettings = 2,
    CoreVersion = 3,
    SettingOptions = 4,
    EventStream = 5,
    DefaultSettings = 6,
    InitApp = 7,
    ReadUnit = 8,
    AddSimulatedUnit = 9,
    RemoveSimulatedUnit = 10,
    Start = 11,
    ListUnits = 12,
    WriteAllUnits = 13,
    WriteUnit = 14,
};

// Sync calls return their reply to the caller; async calls post it to a reply
// port (event_stream also feeds a stream port).
enum class CallMode : std::uint8_t { Sync, Async };

struct CallInfo {
    CallId id;
    std::string_view name;
    CallMode mode;
};

inline constexpr std::array<CallInfo, 14> kCalls{{
    {CallId::BuildFeatures, "build_features", CallMode::Sync},
    {CallId::CheckSettings, "check_settings", CallMode::Async},
    {CallId::CoreVersion, "core_version", CallMode::Sync},
    {CallId::SettingOptions, "setting_options", CallMode::Sync},
    {CallId::EventStream, "event_stream", CallMode::Async},
    {CallId::DefaultSettings, "default_settings", CallMode::Sync},
    {CallId::InitApp, "init_app", CallMode::Async},
    {CallId::ReadUnit, "read_unit", CallMode::Async},
    {CallId::AddSimulatedUnit, "add_simulated_unit", CallMode::Async},
    {CallId::RemoveSimulatedUnit, "remove_simulated_unit", CallMode::Async},
    {CallId::Start, "start", CallMode::Async},
    {CallId::ListUnits, "list_units", CallMode::Async},
    {CallId::WriteAllUnits, "write_all_units", CallMode::Async},
    {CallId::WriteUnit, "write_unit", CallMode::Async},
}};

// The call with this id, or nullptr for an id outside 1 to 14.
constexpr const CallInfo* find_call(std::int32_t id)
{
    if (id < 1 || id > static_cast<std::int32_t>(kCalls.size())) return nullptr;
    return &kCalls[static_cast<std::size_t>(id - 1)];
}

static_assert(find_call(14)->id == CallId::WriteUnit, "kCalls is ordered by id");

} // namespace qel::wire
