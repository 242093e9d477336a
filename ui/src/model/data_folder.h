// Where the UI keeps its user data (presets.json): XDG_DATA_HOME when it
// names an absolute folder, else HOME + "/.local/share", in both cases
// followed by the application's own folder. Any thread (pure, apart from
// reading the environment in dataFolderFromEnvironment).
#pragma once

#include <expected>
#include <string>

namespace qel::ui {

// The folder, from the two variables' values (null when unset); otherwise
// the reason why there is none. A relative value is not used: it would put
// the data wherever the program happened to be started.
std::expected<std::string, std::string> dataFolder(const char* xdgDataHome, const char* home);

std::expected<std::string, std::string> dataFolderFromEnvironment();

} // namespace qel::ui
