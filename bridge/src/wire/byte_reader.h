// Bounds-checked reading of the bridge byte codec's primitives from a byte
// buffer. Any thread; one reader belongs to one thread. It knows nothing of
// calls or records: record_codec.h and call_args.h build on it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

namespace qel::wire {

// Reads little-endian primitives from the start of a buffer onwards. Every
// read that would leave the buffer, a negative count and text that is not
// UTF-8 throw WireError; the position then stays where the failed item began.
class ByteReader {
public:
    explicit ByteReader(std::span<const std::uint8_t> bytes) : m_bytes(bytes) {}

    // Any byte other than 0 reads as true, so a sloppy writer's 02 still means
    // "yes" rather than failing the whole call.
    bool read_bool();
    std::uint16_t read_u16();
    std::int32_t read_i32();
    std::uint32_t read_u32();
    // An i32 byte count, then that many bytes of valid UTF-8.
    std::string read_text();
    // The i32 item count that opens a list; never negative.
    std::size_t read_count();

    std::size_t position() const { return m_position; }

    // The consumption check: the arguments must fill exactly the first
    // data_length bytes, neither fewer nor more.
    void expect_consumed(std::int64_t data_length) const;

private:
    std::span<const std::uint8_t> take(std::size_t count, const char* what);

    std::span<const std::uint8_t> m_bytes;
    std::size_t m_position = 0;
};

// Whether the bytes are well-formed UTF-8: no overlong forms, no surrogates,
// nothing above U+10FFFF, no truncated sequence.
bool is_valid_utf8(std::span<const std::uint8_t> bytes);

} // namespace qel::wire
