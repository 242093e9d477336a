// Gives up a stale partial frame one byte per expiry. Runs on the thread that
// owns the decoder; it neither reads ports nor the clock.
#include "frame/stale_frame.h"

namespace qel {

std::vector<Frame> StaleFrameGuard::on_read_timeout(FrameDecoder& decoder, TimePoint now)
{
    const std::optional<TimePoint> stale_at = expiry(decoder);
    if (!stale_at || now < *stale_at) return {};
    // Restart the wait, so that a candidate behind the dropped byte gets its
    // own full time to complete.
    m_last_received = now;
    decoder.discard_first_byte();
    return decoder.decode({});
}

} // namespace qel
