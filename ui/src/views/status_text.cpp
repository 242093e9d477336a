// Any thread.
#include "views/status_text.h"

#include <algorithm>
#include <cstdlib>

namespace qel::ui {
namespace {

constexpr const char* kReading = "Reading unit settings\u2026";
constexpr const char* kNoUnit =
    "No QEL connected. You can prepare settings or presets now; connect a QEL with its USB "
    "cable and press Write QEL. Differences from the unit show in green.";
constexpr const char* kProblemsIntro = "A QEL was found but could not be opened:";
constexpr const char* kAppImagePermissionHint =
    "Run this AppImage once with --install-udev-rule and reconnect the unit, or add your user "
    "to the \"dialout\" group and log in again.";
constexpr const char* kPackagePermissionHint =
    "Reinstall the Quorel QEL package and reconnect the unit, or add your user to the "
    "\"dialout\" group and log in again.";
constexpr const char* kBusyHint =
    "Close any other program using the QEL (or another copy of this app) and reconnect the "
    "unit.";

// "ermission denied" matches the system's "Permission denied" and a
// lower-case "permission denied" alike.
bool isPermissionProblem(const std::string& problem)
{
    // Matches anywhere in the text, so "open /dev/ttyACM0: Permission denied" counts.
    return problem.find("ermission denied") != std::string::npos;
}

} // namespace

bool runsFromAppImage()
{
    // Only the presence of the variable is tested, never its value.
    return std::getenv("APPIMAGE") != nullptr;
}

std::string statusText(bool anyUnitListed, const std::vector<std::string>& openProblems,
                       bool fromAppImage)
{
    // A listed unit takes precedence, even when other ports also failed to open.
    if (anyUnitListed) return kReading;
    if (openProblems.empty()) return kNoUnit;

    // Problems {"a", "b"} give the intro, "\na\nb", a blank line, and then exactly one hint.
    std::string text = kProblemsIntro;
    for (const std::string& problem : openProblems)
        text += "\n" + problem;
    text += "\n\n";
    // One permission problem is enough to choose the permission hint, even when the other problems
    // are of another kind.
    if (std::any_of(openProblems.begin(), openProblems.end(), isPermissionProblem)) {
        text += fromAppImage ? kAppImagePermissionHint : kPackagePermissionHint;
    } else {
        text += kBusyHint;
    }
    return text;
}

} // namespace qel::ui
