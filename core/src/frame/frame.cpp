// Serial frames: building the bytes of one frame and cutting a received byte
// stream into checked frames. Called by the one thread that owns a decoder;
// nothing here reads ports or keeps time.
#include "frame/frame.h"

#include <algorithm>
#include <numeric>
#include <stdexcept>

namespace qel {
namespace {

constexpr std::size_t kChecksumOffset = 1;
constexpr std::size_t kLengthOffset = 2;
constexpr std::size_t kSourceOffset = 3;
constexpr std::size_t kDestinationOffset = 4;
constexpr std::size_t kCommandOffset = 5;

// Units answer with a few byte patterns that look like a frame header but are
// none: a command of 0x6F or more coming from a source address 1 to 15. Such
// a candidate is skipped without counting it as a bad checksum.
constexpr std::uint8_t kRefusedCommandFrom = 0x6F;
constexpr std::uint8_t kRefusedSourceFirst = 1;
constexpr std::uint8_t kRefusedSourceLast = 15;

bool is_refused(std::span<const std::uint8_t> header)
{
    const std::uint8_t source = header[kSourceOffset];
    return header[kCommandOffset] >= kRefusedCommandFrom && source >= kRefusedSourceFirst &&
           source <= kRefusedSourceLast;
}

// The low byte of the sum of the given bytes.
std::uint8_t checksum_of(std::span<const std::uint8_t> bytes)
{
    return static_cast<std::uint8_t>(
        std::accumulate(bytes.begin(), bytes.end(), 0u,
                        [](unsigned sum, std::uint8_t byte) { return sum + byte; }));
}

} // namespace

std::vector<std::uint8_t> Frame::encode(std::uint8_t cmd, std::uint8_t src, std::uint8_t dst,
                                        std::span<const std::uint8_t> payload)
{
    if (payload.size() > kFrameMaxPayload) throw std::logic_error("frame size");
    std::vector<std::uint8_t> bytes;
    bytes.reserve(kFrameHeaderSize + payload.size());
    bytes.insert(bytes.end(),
                 {kFrameSync, 0, static_cast<std::uint8_t>(payload.size()), src, dst, cmd});
    bytes.insert(bytes.end(), payload.begin(), payload.end());
    bytes[kChecksumOffset] = checksum_of(std::span(bytes).subspan(kLengthOffset));
    return bytes;
}

std::vector<Frame> FrameDecoder::decode(std::span<const std::uint8_t> bytes)
{
    // With nothing carried over, the new bytes are searched where they are
    // and only an incomplete tail is copied; otherwise they are appended to
    // the carried-over candidate first.
    const bool carried_over = !m_buffer.empty();
    if (carried_over) m_buffer.insert(m_buffer.end(), bytes.begin(), bytes.end());
    const std::span<const std::uint8_t> data = carried_over ? std::span(m_buffer) : bytes;

    std::vector<Frame> frames;
    std::size_t search = 0;
    std::size_t keep_from = data.size(); // everything from here on stays buffered
    while (search < data.size()) {
        const auto sync = std::find(data.begin() + search, data.end(), kFrameSync);
        if (sync == data.end()) break;
        const std::size_t start = static_cast<std::size_t>(sync - data.begin());
        const std::span<const std::uint8_t> candidate = data.subspan(start);

        if (candidate.size() < kFrameHeaderSize) {
            keep_from = start;
            break;
        }
        if (is_refused(candidate)) {
            search = start + 1;
            continue;
        }
        const std::size_t frame_size = kFrameHeaderSize + candidate[kLengthOffset];
        if (candidate.size() < frame_size) {
            keep_from = start;
            break;
        }
        const auto frame = candidate.first(frame_size);
        if (checksum_of(frame.subspan(kLengthOffset)) != frame[kChecksumOffset]) {
            // The candidate's other bytes are searched again: a real frame may
            // begin inside a corrupted one.
            ++m_dropped;
            search = start + 1;
            continue;
        }
        const auto payload = frame.subspan(kFrameHeaderSize);
        frames.push_back(Frame{{payload.begin(), payload.end()},
                               frame[kSourceOffset],
                               frame[kDestinationOffset],
                               frame[kCommandOffset]});
        search = start + frame_size;
    }

    // Compact once per call: the incomplete candidate, if any, moves to the
    // front of the buffer and everything before it is dropped.
    if (carried_over) {
        m_buffer.erase(m_buffer.begin(), m_buffer.begin() + static_cast<std::ptrdiff_t>(keep_from));
    } else {
        m_buffer.assign(data.begin() + static_cast<std::ptrdiff_t>(keep_from), data.end());
    }
    return frames;
}

void FrameDecoder::discard_first_byte()
{
    if (!m_buffer.empty()) m_buffer.erase(m_buffer.begin());
}

} // namespace qel
