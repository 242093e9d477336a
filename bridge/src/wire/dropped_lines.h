// The version line that stands for text lines of a unit that the engine
// dropped ("250000 text lines dropped"). The engine's event forwarder makes
// it in place of the lines; the UI reads it back, so that it shows the count
// beside the unit's version rather than in its place. It begins with a digit,
// so it never reads as a line that announces a unit. Any thread; pure
// functions.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace qel::wire {

// "1 text line dropped", "250 text lines dropped".
std::string dropped_lines_text(std::uint64_t count);

// The count of such a line exactly as dropped_lines_text makes it; nothing
// for any other text.
std::optional<std::uint64_t> dropped_lines_count(std::string_view text);

} // namespace qel::wire
