// The program is dark throughout: GTK's own dark theme (Adwaita's dark
// variant, shipped inside GTK on every desktop) under the UI program's
// stylesheet, which colours the rest. Chosen before GTK starts, it is the
// only theme GTK loads: asking for the dark variant once windows exist
// loads the desktop's theme first, then this one, and styles everything
// twice. A theme the user names in GTK_THEME wins. Main thread, before GTK
// starts.
#pragma once

namespace qel::launcher {

void choose_dark_theme();

} // namespace qel::launcher
