// What the presets dialog tells about the presets file: why it did not load
// whole (shown as soon as the dialog opens, before anything is stored),
// what a save did besides storing (presets from elsewhere, a file removed
// elsewhere, a backup), and why a save failed. Any thread (pure functions).
#pragma once

#include "model/preset_store.h"
#include "model/presets_file.h"

#include <exception>
#include <string>
#include <vector>

namespace qel::ui {

// Empty when the file loaded whole (or there was none).
std::string loadNotice(const LoadProblem& problem);

// Empty when the save did nothing else worth telling.
std::string savedNotice(const PresetSaveReport& report);

// The lines of "Preset not saved".
std::vector<std::string> notSavedLines(const std::exception_ptr& failure);

} // namespace qel::ui
