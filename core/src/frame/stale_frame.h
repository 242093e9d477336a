// Gives up a partial frame that has gone stale: a unit that stops in the
// middle of a frame, or a stray sync byte in noise, would otherwise leave a
// candidate in a decoder for ever. Used by the thread that owns the decoder;
// it reads no clock itself, the caller passes the time in.
#pragma once

#include "frame/frame.h"
#include "time/just_after.h"

#include <chrono>
#include <optional>
#include <vector>

namespace qel {

// A candidate must be older than this (not equal) before a byte of it goes.
inline constexpr std::chrono::milliseconds kStaleFrameAge{200};

class StaleFrameGuard {
public:
    using TimePoint = std::chrono::steady_clock::time_point;

    // `now` is when the owner starts reading.
    explicit StaleFrameGuard(TimePoint now) : m_last_received(now) {}

    // A read brought at least one byte.
    void bytes_received(TimePoint now) { m_last_received = now; }

    // The first instant at which a byte goes stale: just past kStaleFrameAge
    // after bytes last came. The owner sleeps until it, and on_read_timeout
    // gives up a byte from it on. None while nothing is buffered, since then
    // nothing can go stale.
    std::optional<TimePoint> expiry(const FrameDecoder& decoder) const
    {
        if (decoder.buffered() == 0) return std::nullopt;
        return m_last_received + kStaleFrameAge + kJustAfter;
    }

    // A read timed out. When the expiry has come, drops the first buffered
    // byte and decodes what is left; the frames this gives are handled like
    // those of a read. Otherwise does nothing and gives no frames.
    std::vector<Frame> on_read_timeout(FrameDecoder& decoder, TimePoint now);

private:
    TimePoint m_last_received;
};

} // namespace qel
