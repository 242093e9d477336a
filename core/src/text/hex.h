// Hexadecimal digits: the value of one digit, and a number written in upper
// case. Pure; any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace qel {

// The value of one hexadecimal digit of either case; -1 for any other byte.
[[nodiscard]] int hex_digit_value(char c);

// The value in upper-case hexadecimal, zero-padded to at least min_digits.
[[nodiscard]] std::string upper_hex(std::uint32_t value, std::size_t min_digits = 1);

} // namespace qel
