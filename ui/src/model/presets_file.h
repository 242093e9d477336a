// The presets file's format: one JSON object with "presets" (one {"name",
// "qel"} object per preset, in list order) and "lastUpdated" (the local time
// of the save), two-blank indentation, no line break after the final brace.
// Pure functions, any thread; the store reads and writes the file.
#pragma once

#include "model/edited_settings.h"

#include <chrono>
#include <string>
#include <string_view>
#include <vector>

namespace qel::ui {

// A named preset: its settings object is kept as read, member order
// included, and is checked only when the preset is recalled.
struct Preset {
    std::string name;
    Json settings;

    bool operator==(const Preset&) const = default;
};

struct LoadedPresets {
    std::vector<Preset> presets;
    // False when saving would lose something the file holds: it could not be
    // read, was not well-formed JSON (UTF-8 included), had no "presets" array
    // or had items that were skipped.
    bool clean = true;
};

// The presets of a file's text; items without a string "name" and an object
// "qel" are skipped. Never fails: text that is not a presets file gives no
// presets.
LoadedPresets decodePresetsFile(std::string_view text);

// The file's text for these presets, saved at `now`.
std::string encodePresetsFile(const std::vector<Preset>& presets,
                              std::chrono::system_clock::time_point now);

// Local date and time as "2024-05-01T14:03:07.250", with three more digits
// only when the microseconds are not zero.
std::string formatLastUpdated(std::chrono::system_clock::time_point now);

} // namespace qel::ui
