// The status line's text while no unit's settings are known: why, and what
// the user can do about it. Any thread (a pure function of its arguments).
#pragma once

#include <string>
#include <vector>

namespace qel::ui {

// Whether the program runs from an AppImage: its run time sets APPIMAGE
// (with any value, also an empty one). Reads the environment.
bool runsFromAppImage();

// First match wins: a unit is listed (its settings are on their way); no
// unit and no port that failed to open; otherwise the ports' problems, one
// per line, and a hint chosen by the kind of problem and by whether the
// program runs from an AppImage.
std::string statusText(bool anyUnitListed, const std::vector<std::string>& openProblems,
                       bool fromAppImage);

} // namespace qel::ui
