// Turns the payload of a unit's text-line frame into the text that a Version
// event carries. Pure functions; any thread. They do not decide which frames
// are text lines: the device worker does.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace qel {

// The text of a text-line payload: the bytes before the first 0 byte (all of
// them when there is none), read as UTF-8 with each invalid sequence made
// U+FFFD, without Unicode white space at either end. May be empty.
std::string text_line(std::span<const std::uint8_t> payload);

// The text without the characters of the Unicode White_Space property at
// either end. The text must be valid UTF-8.
std::string_view trim_white_space(std::string_view text);

} // namespace qel
