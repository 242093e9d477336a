// Appending the bridge byte codec's primitives to a growing byte message.
// Any thread; a writer is not shared. Writing cannot fail.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

namespace qel::wire {

class ByteWriter {
public:
    ByteWriter() = default;

    void write_u8(std::uint8_t value) { m_bytes.push_back(value); }
    void write_bool(bool value) { m_bytes.push_back(value ? 1 : 0); }
    void write_u16(std::uint16_t value);
    void write_u32(std::uint32_t value);
    void write_i32(std::int32_t value) { write_u32(static_cast<std::uint32_t>(value)); }
    // The byte count as an i32, then the bytes. The engine's texts are UTF-8
    // by construction, so nothing is checked here.
    void write_text(std::string_view text);
    // The item count that opens a list.
    void write_count(std::size_t count) { write_i32(static_cast<std::int32_t>(count)); }

    const std::vector<std::uint8_t>& bytes() const { return m_bytes; }
    std::vector<std::uint8_t> take() { return std::move(m_bytes); }

private:
    std::vector<std::uint8_t> m_bytes;
};

} // namespace qel::wire
