// The presets dialog's rules apart from its widgets: what its selection
// means, how a typed name is read, when a name is reserved, which of
// Delete, Recall and Store may act, and how a name is shown. Any thread
// (pure functions).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace qel::ui {

// The chosen entry: a stored preset by its index in the store's list (0 or
// more), or one of these two.
using PresetSelection = int;
inline constexpr PresetSelection kBuiltInPreset = -2; // "factory_defaults"
inline constexpr PresetSelection kNewPreset = -1;     // "New Preset"

inline constexpr const char* kBuiltInPresetName = "factory_defaults";
inline constexpr std::size_t kPresetNameMaxLength = 32; // characters

// The name with the white space around it removed (white space as Unicode
// counts it; the name is UTF-8).
std::string trimmedPresetName(std::string_view name);

// True when the trimmed, lower-cased name is "factory_defaults": only the
// built-in entry carries it.
bool isReservedPresetName(std::string_view name);

struct PresetActions {
    bool remove = false; // "Delete": a stored preset is chosen
    bool recall = false; // "Recall": anything but "New Preset"
    bool store = false;  // "Store": a usable name, and not the built-in entry

    bool operator==(const PresetActions&) const = default;
};

PresetActions presetActions(PresetSelection selection, std::string_view name);

// The name as the list and the name field show it: whole, with each control
// character shown as a visible symbol (U+2400 to U+2421 for those of ASCII,
// U+FFFD for the others), since a label would cut the text at a NUL or
// break it at a line feed.
std::string visiblePresetName(std::string_view name);

} // namespace qel::ui
