// Pure functions; any thread (see the header).
#include "wire/dropped_lines.h"

#include <charconv>

namespace qel::wire {

std::string dropped_lines_text(std::uint64_t count)
{
    return std::to_string(count) + (count == 1 ? " text line dropped" : " text lines dropped");
}

std::optional<std::uint64_t> dropped_lines_count(std::string_view text)
{
    std::uint64_t count = 0;
    const auto [digits_end, error] = std::from_chars(text.data(), text.data() + text.size(), count);
    if (error != std::errc() || digits_end == text.data()) return std::nullopt;
    // Made again and compared whole: a leading zero, a sign or any other
    // wording is a line of the unit's own.
    if (dropped_lines_text(count) != text) return std::nullopt;
    return count;
}

} // namespace qel::wire
