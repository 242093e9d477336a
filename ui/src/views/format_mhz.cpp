// Any thread.
#include "views/format_mhz.h"

namespace qel::ui {

std::string formatMhz(std::int64_t khz)
{
    // Unsigned, so that the magnitude of the smallest int64 is representable.
    const std::uint64_t magnitude = khz < 0 ? std::uint64_t{0} - static_cast<std::uint64_t>(khz)
                                            : static_cast<std::uint64_t>(khz);
    const std::uint64_t remainder = magnitude % 1000;
    std::string text = khz < 0 ? "-" : "";
    text += std::to_string(magnitude / 1000);
    text += '.';
    text += static_cast<char>('0' + remainder / 100);
    text += static_cast<char>('0' + remainder / 10 % 10);
    text += static_cast<char>('0' + remainder % 10);
    return text;
}

} // namespace qel::ui
