// PresetChange: one change that this program makes to the list of presets:
// a new preset at the end, a preset replaced in its place, or a preset
// removed. The same change is applied to the list on screen at once and,
// under the file's lock, to the list that the file holds then, which
// another program may have changed meanwhile: so a preset to replace or
// remove is found by what it was (its name and settings), at the position
// where this program saw it when it is still there, else at the first
// position that holds it. Any thread (a plain value).
#pragma once

#include "model/presets_file.h"

#include <cstddef>
#include <vector>

namespace qel::ui {

class PresetChange {
public:
    static PresetChange add(Preset preset);
    static PresetChange replace(std::size_t position, Preset before, Preset after);
    static PresetChange remove(std::size_t position, Preset before);

    // A preset to replace that is no longer there is added at the end, so
    // that the settings the user stored are kept; one to remove that is no
    // longer there stays gone.
    void applyTo(std::vector<Preset>& presets) const;

private:
    enum class Kind { Add, Replace, Remove };

    PresetChange(Kind kind, std::size_t position, Preset before, Preset after);

    Kind m_kind;
    std::size_t m_position;
    Preset m_before;
    Preset m_after;
};

} // namespace qel::ui
