// Finding and loading the UI program: lib/libqel_ui.so in the folder of the
// running executable, and its entry point. Any thread (the module is mapped
// ahead of time by ui_module_preload.cpp); the view calls them on the main
// thread.
#pragma once

#include "qel_ui_module.h"
#include "startup_error.h"

#include <expected>
#include <string>

namespace qel::embed {

// The file the UI program is loaded from: the folder of /proc/self/exe
// followed by "/lib/libqel_ui.so".
[[nodiscard]] std::expected<std::string, StartupError> ui_module_path();

// Loads the module at `path` and looks up its entry point. The module stays
// loaded for the rest of the process once its entry point was found, since
// the UI program's code runs from it.
[[nodiscard]] std::expected<QelUiMainFn, StartupError> load_ui_module(const std::string& path);

} // namespace qel::embed
