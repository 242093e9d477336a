// Text-line payloads to Version texts: cut at the first 0 byte, lossy UTF-8,
// trimmed of Unicode white space. Runs on a device worker's thread; keeps no
// state.
#include "device/text_line.h"

#include "text/utf8.h"

#include <algorithm>

namespace qel {

namespace {

// The code points of the Unicode White_Space property.
bool is_white_space(char32_t c)
{
    switch (c) {
    case 0x09:
    case 0x0A:
    case 0x0B:
    case 0x0C:
    case 0x0D:
    case 0x20:
    case 0x85:
    case 0xA0:
    case 0x1680:
    case 0x2028:
    case 0x2029:
    case 0x202F:
    case 0x205F:
    case 0x3000:
        return true;
    default:
        return c >= 0x2000 && c <= 0x200A;
    }
}

bool is_continuation(unsigned char byte)
{
    return (byte & 0xC0) == 0x80;
}

// The length of the UTF-8 sequence that a lead byte starts.
std::size_t sequence_length(unsigned char lead)
{
    if (lead < 0x80) return 1;
    if ((lead & 0xE0) == 0xC0) return 2;
    if ((lead & 0xF0) == 0xE0) return 3;
    return 4;
}

char32_t decode_at(std::string_view text, std::size_t at, std::size_t length)
{
    const auto lead = static_cast<unsigned char>(text[at]);
    if (length == 1) return lead;
    char32_t c = lead & (0x7F >> length);
    for (std::size_t i = 1; i < length; ++i) {
        c = (c << 6) | (static_cast<unsigned char>(text[at + i]) & 0x3F);
    }
    return c;
}

} // namespace

std::string_view trim_white_space(std::string_view text)
{
    while (!text.empty()) {
        const std::size_t length =
            std::min(sequence_length(static_cast<unsigned char>(text.front())), text.size());
        if (!is_white_space(decode_at(text, 0, length))) break;
        text.remove_prefix(length);
    }
    while (!text.empty()) {
        // Step back over continuation bytes to the lead byte of the last character.
        std::size_t start = text.size() - 1;
        while (start > 0 && is_continuation(static_cast<unsigned char>(text[start])))
            --start;
        if (!is_white_space(decode_at(text, start, text.size() - start))) break;
        text.remove_suffix(text.size() - start);
    }
    return text;
}

std::string text_line(std::span<const std::uint8_t> payload)
{
    const auto end = std::find(payload.begin(), payload.end(), std::uint8_t{0});
    const std::string text =
        utf8_lossy(payload.first(static_cast<std::size_t>(end - payload.begin())));
    return std::string(trim_white_space(text));
}

} // namespace qel
