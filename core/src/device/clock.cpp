// The machine's monotonic clock for device workers. Any thread; no state.
#include "device/clock.h"

#include <thread>

namespace qel {

void SteadyClock::sleep_for(Duration duration)
{
    // Sleeping until a deadline rather than for a span lets a wake-up by a
    // signal go back to sleep for just the rest.
    const auto deadline = std::chrono::steady_clock::now() + duration;
    while (std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_until(deadline);
}

SteadyClock& steady_clock()
{
    // Never destroyed: detached workers may still read it while the process
    // runs its exit handlers.
    static SteadyClock* const clock = new SteadyClock;
    return *clock;
}

} // namespace qel
