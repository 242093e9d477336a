// Any thread.
#include "model/data_folder.h"

#include <cstdlib>

namespace qel::ui {
namespace {

// Begins with a slash, so it joins either base folder directly.
constexpr const char* kAppFolder = "/com.quorel.qel_app";

bool isAbsolute(const char* path)
{
    return path != nullptr && path[0] == '/';
}

} // namespace

std::expected<std::string, std::string> dataFolder(const char* xdgDataHome, const char* home)
{
    // A relative XDG_DATA_HOME falls through to HOME: "data" with HOME "/h" gives
    // "/h/.local/share" plus the application's folder.
    if (isAbsolute(xdgDataHome)) return std::string(xdgDataHome) + kAppFolder;
    if (isAbsolute(home)) return std::string(home) + "/.local/share" + kAppFolder;
    return std::unexpected(std::string("there is no folder for this program's data: set HOME (or "
                                       "XDG_DATA_HOME) to an absolute path"));
}

std::expected<std::string, std::string> dataFolderFromEnvironment()
{
    // The environment is read only here, so dataFolder can be tested with given values.
    return dataFolder(std::getenv("XDG_DATA_HOME"), std::getenv("HOME"));
}

} // namespace qel::ui
