// The UI program's look: GTK's dark theme variant and the one stylesheet
// (qel.css, compiled into the library), loaded by one CssProvider for the
// whole screen above the theme. Main thread only.
#pragma once

namespace qel::ui {

// Prefers the theme's dark variant and installs the stylesheet for the
// default screen; later calls do nothing.
void installStylesheet();

} // namespace qel::ui
