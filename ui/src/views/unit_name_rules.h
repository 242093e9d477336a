// The rules of a unit name as the user types it: what an edit may insert
// and when the whole text is a name the unit takes. Any thread (pure
// functions).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace qel::ui {

inline constexpr std::size_t kUnitNameMaxLength = 15;

// What an edit inserts, in this order: every blank becomes "_"; characters
// other than A-Z, a-z, 0-9, "_" and "-" are dropped; the result is cut to
// `room` characters (what is left of the 15).
std::string filterUnitNameInput(std::string_view inserted, std::size_t room);

// True when the text is 1 to 15 of A-Z, a-z, 0-9, "_" and "-".
bool isValidUnitName(std::string_view text);

} // namespace qel::ui
