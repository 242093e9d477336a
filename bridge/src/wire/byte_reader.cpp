// Bounds-checked reading of the bridge byte codec's primitives.
// Any thread; a reader is not shared. Decoding failures are WireError.
#include "wire/byte_reader.h"

#include "wire/wire_error.h"

#include <string>

namespace qel::wire {

namespace {

// Builds the WireError text shared by take and read_text; for example an u16 wanted at byte 6 with
// 1 byte left reads "decoding failed: a u16 at byte 6 needs 2 bytes but the data has 1 left".
std::string describe_shortfall(const char* what, std::size_t position, std::size_t needed,
                               std::size_t available)
{
    return std::string("decoding failed: ") + what + " at byte " +
           std::to_string(position) + " needs " + std::to_string(needed) +
           " bytes but the data has " + std::to_string(available) + " left";
}

// Length of the sequence that a lead byte opens, 0 for a byte that cannot
// lead. C0, C1 and F5 to FF never appear in UTF-8.
std::size_t sequence_length(std::uint8_t lead)
{
    if (lead < 0x80) return 1;
    if (lead >= 0xC2 && lead <= 0xDF) return 2;
    if (lead >= 0xE0 && lead <= 0xEF) return 3;
    if (lead >= 0xF0 && lead <= 0xF4) return 4;
    return 0;
}

} // namespace

// Walks the span one sequence at a time, choosing the sequence length from its lead byte; an empty
// span is valid.
bool is_valid_utf8(std::span<const std::uint8_t> bytes)
{
    std::size_t i = 0;
    while (i < bytes.size()) {
        const std::uint8_t lead = bytes[i];
        const std::size_t length = sequence_length(lead);
        // The subtraction cannot wrap because i < size here, so a sequence cut short by the end of
        // the data is refused rather than read past.
        if (length == 0 || length > bytes.size() - i) return false;
        // The second byte's range also excludes overlong forms (E0, F0),
        // surrogates (ED) and code points above U+10FFFF (F4).
        std::uint8_t low = 0x80;
        std::uint8_t high = 0xBF;
        if (lead == 0xE0) low = 0xA0;
        if (lead == 0xED) high = 0x9F;
        if (lead == 0xF0) low = 0x90;
        if (lead == 0xF4) high = 0x8F;
        for (std::size_t k = 1; k < length; ++k) {
            const std::uint8_t next = bytes[i + k];
            // Only the first continuation byte gets the narrowed range: E0 80 80 is refused
            // because 80 is below A0, while E0 A0 80 passes.
            if (k == 1 ? (next < low || next > high) : (next < 0x80 || next > 0xBF)) {
                return false;
            }
        }
        i += length;
    }
    return true;
}

// The check runs before the position moves, so a failed take leaves the reader where it was; the
// position never passes the end, so available cannot wrap.
std::span<const std::uint8_t> ByteReader::take(std::size_t count, const char* what)
{
    const std::size_t available = m_bytes.size() - m_position;
    if (count > available) {
        throw WireError(describe_shortfall(what, m_position, count, available));
    }
    auto taken = m_bytes.subspan(m_position, count);
    m_position += count;
    return taken;
}

bool ByteReader::read_bool()
{
    return take(1, "a bool")[0] != 0;
}

std::uint16_t ByteReader::read_u16()
{
    const auto b = take(2, "a u16");
    // Little-endian: bytes 34 12 give 0x1234.
    return static_cast<std::uint16_t>(b[0] | (b[1] << 8));
}

std::uint32_t ByteReader::read_u32()
{
    const auto b = take(4, "a 32-bit number");
    return static_cast<std::uint32_t>(b[0]) | (static_cast<std::uint32_t>(b[1]) << 8) |
           (static_cast<std::uint32_t>(b[2]) << 16) | (static_cast<std::uint32_t>(b[3]) << 24);
}

std::int32_t ByteReader::read_i32()
{
    // The unsigned value is reinterpreted as two's complement, so FF FF FF FF gives -1.
    return static_cast<std::int32_t>(read_u32());
}

std::size_t ByteReader::read_count()
{
    const std::size_t start = m_position;
    const std::int32_t count = read_i32();
    if (count < 0) {
        // Rewinds to before the count so a failed read leaves the position unchanged, as take
        // does.
        m_position = start;
        throw WireError("decoding failed: negative count " + std::to_string(count) +
                        " at byte " + std::to_string(start));
    }
    return static_cast<std::size_t>(count);
}

std::string ByteReader::read_text()
{
    const std::size_t start = m_position;
    const std::size_t count = read_count();
    const std::size_t available = m_bytes.size() - m_position;
    if (count > available) {
        m_position = start;
        // Needed and available both include the 4-byte count, so the figures are measured from
        // start: a count of 10 with 3 bytes left reports 14 needed and 7 left.
        throw WireError(describe_shortfall("a text", start, count + 4, available + 4));
    }
    const auto bytes = take(count, "a text");
    if (!is_valid_utf8(bytes)) {
        m_position = start;
        throw WireError("decoding failed: the text at byte " + std::to_string(start) +
                        " is not valid UTF-8");
    }
    return std::string(bytes.begin(), bytes.end());
}

void ByteReader::expect_consumed(std::int64_t data_length) const
{
    // Throws on any mismatch, whether bytes were left unread or the stated length is shorter than
    // what was decoded.
    if (data_length != static_cast<std::int64_t>(m_position)) {
        throw WireError("decoding failed: the arguments take " +
                        std::to_string(m_position) + " bytes but the data length is " +
                        std::to_string(data_length));
    }
}

} // namespace qel::wire
