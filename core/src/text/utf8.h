// Lossy conversion of bytes that should be UTF-8 into valid UTF-8 text, for
// unit names and text lines that a unit sends. Pure; any thread. It does not
// validate or normalise text that is already valid.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace qel {

// The replacement character U+FFFD in UTF-8.
inline constexpr std::string_view kReplacementCharacter = "\xEF\xBF\xBD";

// Copies well-formed UTF-8 sequences unchanged and puts one U+FFFD in place of
// each maximal ill-formed subsequence: a byte that cannot start a sequence, or
// the longest prefix of a sequence that is valid so far but then breaks off.
// This is the usual substitution practice, so "\xE2\x82" followed by "A" gives
// one U+FFFD and then "A".
std::string utf8_lossy(std::span<const std::uint8_t> bytes);
std::string utf8_lossy(std::string_view bytes);

} // namespace qel
