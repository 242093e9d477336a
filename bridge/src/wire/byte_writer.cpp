// Appending the bridge byte codec's primitives, little-endian.
// Any thread; a writer is not shared.
#include "wire/byte_writer.h"

namespace qel::wire {

void ByteWriter::write_u16(std::uint16_t value)
{
    m_bytes.push_back(static_cast<std::uint8_t>(value));
    m_bytes.push_back(static_cast<std::uint8_t>(value >> 8));
}

void ByteWriter::write_u32(std::uint32_t value)
{
    for (int shift = 0; shift < 32; shift += 8) {
        m_bytes.push_back(static_cast<std::uint8_t>(value >> shift));
    }
}

void ByteWriter::write_text(std::string_view text)
{
    write_count(text.size());
    m_bytes.insert(m_bytes.end(), text.begin(), text.end());
}

} // namespace qel::wire
