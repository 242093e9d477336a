// Any thread.
#include "model/preset_change.h"

#include <algorithm>
#include <utility>

namespace qel::ui {
namespace {

// Where `preset` stands: at `position` when it is still there, else at its
// first place; the end when it is gone.
std::vector<Preset>::iterator find(std::vector<Preset>& presets, std::size_t position,
                                   const Preset& preset)
{
    // Checked by value, not trusted as an index, because another program may have shifted the
    // list; only when that place no longer holds an equal preset does the search scan from the
    // front, so among duplicates the first equal one is taken.
    if (position < presets.size() && presets[position] == preset) return presets.begin() + position;
    return std::find(presets.begin(), presets.end(), preset);
}

} // namespace

PresetChange::PresetChange(Kind kind, std::size_t position, Preset before, Preset after)
    : m_kind(kind), m_position(position), m_before(std::move(before)), m_after(std::move(after))
{
}

PresetChange PresetChange::add(Preset preset)
{
    // Add never reads the position or the empty `before`.
    return PresetChange(Kind::Add, 0, {}, std::move(preset));
}

PresetChange PresetChange::replace(std::size_t position, Preset before, Preset after)
{
    return PresetChange(Kind::Replace, position, std::move(before), std::move(after));
}

PresetChange PresetChange::remove(std::size_t position, Preset before)
{
    return PresetChange(Kind::Remove, position, std::move(before), {});
}

void PresetChange::applyTo(std::vector<Preset>& presets) const
{
    switch (m_kind) {
    case Kind::Add:
        // Appended even when an equal preset is already there, so applying one Add to two lists
        // that both hold it gives each a second copy.
        presets.push_back(m_after);
        return;
    case Kind::Replace:
        if (const auto found = find(presets, m_position, m_before); found != presets.end()) {
            *found = m_after;
        } else {
            presets.push_back(m_after);
        }
        return;
    case Kind::Remove:
        // Only one preset is erased, the matching one at the seen position or else the first equal
        // one.
        if (const auto found = find(presets, m_position, m_before); found != presets.end())
            presets.erase(found);
        return;
    }
}

} // namespace qel::ui
