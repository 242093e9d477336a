// Lossy UTF-8 conversion: one U+FFFD per maximal ill-formed subsequence.
// Pure; called by the record decoder and the device worker on their own
// threads.
#include "text/utf8.h"

#include <cstddef>

namespace qel {

namespace {

// What a lead byte promises: how many continuation bytes follow and the
// allowed range of the first of them. The narrowed first ranges exclude
// overlong forms, surrogates and code points above U+10FFFF.
struct LeadByte {
    std::size_t continuations = 0;
    std::uint8_t first_low = 0x80;
    std::uint8_t first_high = 0xBF;
};

bool lead_byte(std::uint8_t byte, LeadByte& lead)
{
    if (byte >= 0xC2 && byte <= 0xDF)
        lead = {1, 0x80, 0xBF};
    else if (byte == 0xE0)
        lead = {2, 0xA0, 0xBF};
    else if (byte == 0xED)
        lead = {2, 0x80, 0x9F};
    else if (byte >= 0xE1 && byte <= 0xEF)
        lead = {2, 0x80, 0xBF};
    else if (byte == 0xF0)
        lead = {3, 0x90, 0xBF};
    else if (byte >= 0xF1 && byte <= 0xF3)
        lead = {3, 0x80, 0xBF};
    else if (byte == 0xF4)
        lead = {3, 0x80, 0x8F};
    else
        return false;
    return true;
}

} // namespace

std::string utf8_lossy(std::span<const std::uint8_t> bytes)
{
    std::string text;
    text.reserve(bytes.size());
    std::size_t i = 0;
    while (i < bytes.size()) {
        const std::uint8_t byte = bytes[i];
        if (byte < 0x80) {
            text.push_back(static_cast<char>(byte));
            ++i;
            continue;
        }
        LeadByte lead;
        if (!lead_byte(byte, lead)) {
            text.append(kReplacementCharacter);
            ++i;
            continue;
        }
        // Take continuation bytes while the sequence can still become valid;
        // the bytes taken so far are one maximal subpart if it breaks off.
        std::size_t end = i + 1;
        std::size_t taken = 0;
        while (taken < lead.continuations && end < bytes.size()) {
            const std::uint8_t low = taken == 0 ? lead.first_low : 0x80;
            const std::uint8_t high = taken == 0 ? lead.first_high : 0xBF;
            if (bytes[end] < low || bytes[end] > high) break;
            ++end;
            ++taken;
        }
        if (taken == lead.continuations) {
            for (std::size_t k = i; k < end; ++k)
                text.push_back(static_cast<char>(bytes[k]));
        } else {
            text.append(kReplacementCharacter);
        }
        i = end;
    }
    return text;
}

std::string utf8_lossy(std::string_view bytes)
{
    return utf8_lossy(std::span<const std::uint8_t>(
        reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
}

} // namespace qel
