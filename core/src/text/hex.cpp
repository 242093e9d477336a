// Hexadecimal digits for the texts that carry them: udev ids and escapes,
// the encryption code on the bridge and in validation messages.
#include "text/hex.h"

namespace qel {

int hex_digit_value(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

std::string upper_hex(std::uint32_t value, std::size_t min_digits)
{
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string digits;
    do {
        digits.insert(digits.begin(), kDigits[value & 0xF]);
        value >>= 4;
    } while (value != 0);
    if (digits.size() < min_digits) digits.insert(0, min_digits - digits.size(), '0');
    return digits;
}

} // namespace qel
