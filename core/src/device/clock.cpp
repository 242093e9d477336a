// The machine's monotonic clock for device workers. Any thread; no state.
#include "device/clock.h"

#include <array>
#include <ctime>
#include <poll.h>
#include <thread>

namespace qel {

namespace {

// The time left until the deadline, never negative, to the nanosecond: a
// wait rounded to whole milliseconds would wake up to a millisecond late.
timespec time_left(Clock::TimePoint deadline)
{
    const auto left = deadline - std::chrono::steady_clock::now();
    if (left <= Clock::Duration::zero()) return timespec{0, 0};
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(left);
    const auto nanoseconds = std::chrono::duration_cast<std::chrono::nanoseconds>(left - seconds);
    return timespec{static_cast<time_t>(seconds.count()), static_cast<long>(nanoseconds.count())};
}

} // namespace

void SteadyClock::sleep_for(Duration duration)
{
    // Sleeping until a deadline rather than for a span lets a wake-up by a
    // signal go back to sleep for just the rest.
    const auto deadline = std::chrono::steady_clock::now() + duration;
    while (std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_until(deadline);
}

void SteadyClock::wait_until(TimePoint deadline, const WaitSources& sources)
{
    if (sources.port.ready_now) return;
    // poll(2) skips entries with a negative descriptor.
    std::array<pollfd, 2> watched{pollfd{sources.port.descriptor, POLLIN, 0},
                                  pollfd{sources.commands, POLLIN, 0}};
    const timespec timeout = time_left(deadline);
    // A signal (EINTR) or a descriptor error ends the wait early; the cycle
    // that follows finds out what, if anything, happened.
    static_cast<void>(::ppoll(watched.data(), watched.size(), &timeout, nullptr));
}

SteadyClock& steady_clock()
{
    // Never destroyed: detached workers may still read it while the process
    // runs its exit handlers.
    static SteadyClock* const clock = new SteadyClock;
    return *clock;
}

} // namespace qel
