// The shape every field's input filter shares: the characters of an edit
// that a per-character rule keeps (possibly changed), at most as many as
// there is room for. Any thread.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace qel::ui {

// `rule` gives the character to insert for one inserted character, or none
// to drop it.
template <typename Rule>
std::string keepCharacters(std::string_view inserted, std::size_t room, Rule rule)
{
    std::string kept;
    for (const char c : inserted) {
        if (kept.size() == room) break;
        if (const std::optional<char> keep = rule(c)) kept.push_back(*keep);
    }
    return kept;
}

} // namespace qel::ui
