// The values built into the engine: its version, its build flags, the factory
// default settings and the lists of allowed labels. Pure; any thread (the UI
// thread calls them through the synchronous calls, before start too).
#pragma once

#include "settings/settings.h"
#include "wire/records.h"

#include <string_view>

namespace qel::api {

inline constexpr std::string_view kCoreVersion = "0.1.0";

// The RF mode setting is not offered in this build.
inline constexpr bool kRfModeEnabled = false;

// A new unit's settings as they leave the factory, ten channels numbered 1 to
// 10, zero in every field the user never sees.
[[nodiscard]] Settings factory_default_settings();

// The labels of every enumerated setting in value order, never a number.
[[nodiscard]] wire::SettingOptions setting_option_lists();

} // namespace qel::api
