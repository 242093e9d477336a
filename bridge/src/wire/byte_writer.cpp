// Appending the bridge byte codec's primitives, little-endian.
// Any thread; a writer is not shared.
#include "wire/byte_writer.h"

namespace qel::wire {

void ByteWriter::append_run(const std::uint8_t* data, std::size_t size)
{
    if (m_mode == Mode::Count) {
        m_counted += size;
        return;
    }
    // Bytes into bytes: the vector copies the run with one memmove (text
    // characters inserted as such would be converted one by one).
    m_bytes.insert(m_bytes.end(), data, data + size);
}

void ByteWriter::write_u16(std::uint16_t value)
{
    append_byte(static_cast<std::uint8_t>(value));
    append_byte(static_cast<std::uint8_t>(value >> 8));
}

void ByteWriter::write_u32(std::uint32_t value)
{
    for (int shift = 0; shift < 32; shift += 8)
        append_byte(static_cast<std::uint8_t>(value >> shift));
}

void ByteWriter::write_text(std::string_view text)
{
    write_count(text.size());
    append_run(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
}

} // namespace qel::wire
