// Appending the bridge byte codec's primitives to a growing byte message.
// Any thread; a writer is not shared. Writing cannot fail.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace qel::wire {

class ByteWriter {
public:
    // Keeps the bytes, or only counts them: a message written once by a
    // counting writer and then by a keeping one that reserved the count is
    // allocated once, at its exact size.
    enum class Mode { Keep, Count };

    explicit ByteWriter(Mode mode = Mode::Keep) : m_mode(mode) {}

    // Makes room for `bytes` more bytes at once.
    void reserve(std::size_t bytes) { m_bytes.reserve(m_bytes.size() + bytes); }

    // The bytes written so far (also by a counting writer).
    std::size_t size() const { return m_mode == Mode::Count ? m_counted : m_bytes.size(); }

    void write_u8(std::uint8_t value) { append_byte(value); }
    void write_bool(bool value) { write_u8(value ? 1 : 0); }
    void write_u16(std::uint16_t value);
    void write_u32(std::uint32_t value);
    void write_i32(std::int32_t value) { write_u32(static_cast<std::uint32_t>(value)); }
    // The byte count as an i32, then the bytes. The engine's texts are UTF-8
    // by construction, so nothing is checked here.
    void write_text(std::string_view text);
    // The item count that opens a list.
    void write_count(std::size_t count) { write_i32(static_cast<std::int32_t>(count)); }

    // What a keeping writer wrote; a counting one has nothing to give.
    const std::vector<std::uint8_t>& bytes() const { return m_bytes; }
    std::vector<std::uint8_t> take() { return std::move(m_bytes); }

private:
    // Numbers go in a byte at a time (cheap once the message has its room),
    // texts as whole runs with one copy each.
    void append_byte(std::uint8_t byte)
    {
        if (m_mode == Mode::Count) {
            ++m_counted;
            return;
        }
        m_bytes.push_back(byte);
    }
    void append_run(const std::uint8_t* data, std::size_t size);

    Mode m_mode;
    std::size_t m_counted = 0;
    std::vector<std::uint8_t> m_bytes;
};

} // namespace qel::wire
