// Main thread, before GTK starts.
#include "dark_theme.h"

#include <glib.h>

namespace qel::launcher {

namespace {

constexpr const char* kThemeVariable = "GTK_THEME";
constexpr const char* kDarkTheme = "Adwaita:dark";

} // namespace

void choose_dark_theme()
{
    g_setenv(kThemeVariable, kDarkTheme, FALSE);
}

} // namespace qel::launcher
