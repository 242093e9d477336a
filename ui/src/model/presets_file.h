// The presets file's format: one JSON object with "presets" (one {"name",
// "qel"} object per preset, in list order) and "lastUpdated" (the local time
// of the save), two-blank indentation, no line break after the final brace.
// Reading takes time in proportion to the text's length, and keeps what can
// be kept: an entry that is not a preset is skipped, a name that is not
// Unicode text is shown with U+FFFD, and a settings value that this program
// cannot represent (also one nested deeper than kMaxJsonNesting) is kept as
// written (PresetSettings). Pure functions, any thread; PresetsOnDisk reads
// and writes the file.
#pragma once

#include "model/json_reader.h"
#include "model/preset_settings.h"

#include <chrono>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace qel::ui {

struct Preset {
    std::string name;
    PresetSettings settings;

    bool operator==(const Preset&) const = default;
};

// Why a presets file did not load whole: what of it would be lost if it were
// replaced by the presets that did load.
struct LoadProblem {
    enum class Kind {
        None,
        Unreadable,   // `reason`: the system's words
        NotAFile,     // `reason`: what stands there instead ("a folder")
        TooLarge,     // above kMaxPresetsFileBytes (presets_on_disk.h)
        NotJson,      // `offset`: where it stops being JSON
        NotPresets,   // JSON, but no object with a "presets" list
        PartlyLoaded, // `skipped` entries that are not presets, `renamed` names
    };

    Kind kind = Kind::None;
    std::size_t offset = 0;
    std::size_t skipped = 0;
    std::size_t renamed = 0;
    std::string reason;
    // Where the file is kept before it is first replaced, when it can be
    // (every kind but None, Unreadable and NotAFile).
    std::string backup;

    bool clean() const { return kind == Kind::None; }
    bool operator==(const LoadProblem&) const = default;
};

struct LoadedPresets {
    std::vector<Preset> presets;
    LoadProblem problem;
};

// The presets of a file's text, whole or as it is read. Never fails: text
// that is not a presets file gives no presets and says why. (A source may
// throw, to stop the reading.)
LoadedPresets decodePresetsFile(std::string_view text);
LoadedPresets decodePresetsFile(JsonSource source);

// The file's text for these presets, saved at `now`.
std::string encodePresetsFile(const std::vector<Preset>& presets,
                              std::chrono::system_clock::time_point now);

// Local date and time as "2024-05-01T14:03:07.250", with three more digits
// only when the microseconds are not zero.
std::string formatLastUpdated(std::chrono::system_clock::time_point now);

} // namespace qel::ui
