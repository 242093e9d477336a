// Serial frames: building the bytes of one frame and cutting a received byte
// stream into checked frames. A decoder belongs to the one thread that feeds
// it (a device worker or a simulated port); it does not read or time ports.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace qel {

// Layout of a frame: sync, checksum, length N, source, destination, command,
// then N payload bytes. The checksum is the low byte of the sum of everything
// after it.
inline constexpr std::uint8_t kFrameSync = 0xAA;
inline constexpr std::size_t kFrameHeaderSize = 6;
inline constexpr std::size_t kFrameMaxPayload = 255;
inline constexpr std::size_t kFrameMaxSize = kFrameHeaderSize + kFrameMaxPayload;

// Commands the system uses. A settings frame with a 4-byte payload is a
// request, with a longer one a write (engine to unit) or a report (unit to
// engine).
inline constexpr std::uint8_t kCommandSettings = 0x80;
inline constexpr std::uint8_t kCommandText = 0x20;

// The payload of a settings request: the settings record's marker 0x11223344
// in little-endian order.
inline constexpr std::array<std::uint8_t, 4> kSettingsRequestPayload{0x44, 0x33, 0x22, 0x11};

// One decoded frame. Plain value; any thread.
struct Frame {
    std::vector<std::uint8_t> payload;
    std::uint8_t src = 0;
    std::uint8_t dst = 0;
    std::uint8_t cmd = 0;

    bool operator==(const Frame&) const = default;

    // The bytes of a frame. A payload longer than kFrameMaxPayload is a bug
    // of the caller and throws std::logic_error("frame size").
    static std::vector<std::uint8_t> encode(std::uint8_t cmd, std::uint8_t src, std::uint8_t dst,
                                            std::span<const std::uint8_t> payload);
};

// Finds checked frames in bytes as they arrive. One thread only.
//
// Between calls the receive buffer is empty or holds one incomplete candidate
// that begins with its sync byte, so it never holds more than
// kFrameMaxSize - 1 bytes. Each call costs time in proportion to the bytes it
// is given plus that carried-over candidate.
class FrameDecoder {
public:
    // Appends the bytes to the receive buffer and gives every complete,
    // checked frame now found, in the order they arrived. Never fails: noise
    // is skipped, bad checksums are counted in dropped().
    std::vector<Frame> decode(std::span<const std::uint8_t> bytes);

    // Candidates refused for a wrong checksum since the decoder was made.
    std::uint64_t dropped() const { return m_dropped; }

    // Bytes in the receive buffer.
    std::size_t buffered() const { return m_buffer.size(); }

    // Removes the first buffered byte (nothing when empty); lets the owner
    // give up a candidate that has gone stale.
    void discard_first_byte();

private:
    std::vector<std::uint8_t> m_buffer;
    std::uint64_t m_dropped = 0;
};

} // namespace qel
