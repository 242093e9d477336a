// The four synchronous calls: build flags, version, label lists and factory
// defaults. They run on the caller's thread (the UI thread), read no engine
// state and so work before start; they never wait for a unit or a lock.
#include "qel/calls.h"
#include "qel/defaults.h"
#include "qel/settings_conversion.h"

namespace qel::api {

wire::BuildFeatures build_features()
{
    return {.rfModeEnabled = kRfModeEnabled};
}

std::string core_version()
{
    return std::string(kCoreVersion);
}

wire::SettingOptions setting_options()
{
    return setting_option_lists();
}

wire::QelSettings default_settings()
{
    return to_qel_settings(factory_default_settings());
}

} // namespace qel::api
