// What the presets dialog tells about the presets file: why it did not load
// whole (shown as soon as the dialog opens, before anything is stored),
// that a save waits for another program's lock, what a save did besides
// storing (presets from elsewhere, a file removed elsewhere, a backup), why
// a save failed, and why the program cannot quit yet. Any thread (pure
// functions).
#pragma once

#include "model/preset_store.h"
#include "model/presets_file.h"

#include <exception>
#include <string>
#include <vector>

namespace qel::ui {

// While a save waits for the presets file's lock.
inline constexpr const char* kWaitingForLock =
    "Waiting for the presets file: another program is using it (it holds presets.json.lock). "
    "The change is saved as soon as that program lets go of it.";

// Empty when the file loaded whole (or there was none).
std::string loadNotice(const LoadProblem& problem);

// Empty when the save did nothing else worth telling.
std::string savedNotice(const PresetSaveReport& report);

// The lines of "Preset not saved".
std::vector<std::string> notSavedLines(const std::exception_ptr& failure);

// Why a change to the presets has not reached the file yet, in the state
// given (anything but Saved), as the question at quitting says it.
std::string unsavedReason(PresetSaveState state, const std::exception_ptr& failure);

} // namespace qel::ui
