// The machine's monotonic clock for device workers. Any thread; the only
// state is each waiting thread's own deadline timer.
#include "device/clock.h"

#include <algorithm>
#include <array>
#include <ctime>
#include <poll.h>
#include <sys/timerfd.h>
#include <thread>
#include <unistd.h>

namespace qel {

namespace {

// A timer that becomes readable at an absolute instant of the monotonic clock
// (the clock of std::chrono::steady_clock), slept on together with the other
// descriptors. ppoll's own time-out will not do: the kernel lets it end late
// by a thousandth of its length, 5 ms for the 5 s between two idle polls,
// while a timer fires within the thread's timer slack (50 us).
class DeadlineTimer {
public:
    DeadlineTimer() : m_fd(::timerfd_create(CLOCK_MONOTONIC, TFD_CLOEXEC | TFD_NONBLOCK)) {}
    ~DeadlineTimer()
    {
        if (m_fd >= 0) ::close(m_fd);
    }
    DeadlineTimer(const DeadlineTimer&) = delete;
    DeadlineTimer& operator=(const DeadlineTimer&) = delete;

    // Arms the timer for the deadline (an instant already past makes it
    // readable at once) and gives its descriptor; -1 when the thread has no
    // timer, because the process was out of descriptors when it was made.
    int arm(Clock::TimePoint deadline) const
    {
        if (m_fd < 0) return -1;
        const auto since_epoch =
            std::chrono::duration_cast<std::chrono::nanoseconds>(deadline.time_since_epoch());
        // A zero time would disarm the timer instead.
        const auto at = std::max(since_epoch, std::chrono::nanoseconds(1));
        itimerspec setting{};
        setting.it_value.tv_sec = static_cast<time_t>(at.count() / 1'000'000'000);
        setting.it_value.tv_nsec = static_cast<long>(at.count() % 1'000'000'000);
        if (::timerfd_settime(m_fd, TFD_TIMER_ABSTIME, &setting, nullptr) != 0) return -1;
        return m_fd;
    }

private:
    int m_fd;
};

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
    // One timer per waiting thread, made at its first wait and closed when
    // the thread ends.
    static thread_local const DeadlineTimer timer;
    const int timer_descriptor = timer.arm(deadline);
    // poll(2) skips entries with a negative descriptor.
    std::array<pollfd, 3> watched{pollfd{sources.port.descriptor, POLLIN, 0},
                                  pollfd{sources.commands, POLLIN, 0},
                                  pollfd{timer_descriptor, POLLIN, 0}};
    // Without a timer, ppoll's own time-out stands in, a little late.
    const timespec timeout = time_left(deadline);
    // A signal (EINTR) or a descriptor error ends the wait early; the cycle
    // that follows finds out what, if anything, happened.
    static_cast<void>(::ppoll(watched.data(), watched.size(),
                              timer_descriptor >= 0 ? nullptr : &timeout, nullptr));
}

SteadyClock& steady_clock()
{
    // Never destroyed: detached workers may still read it while the process
    // runs its exit handlers.
    static SteadyClock* const clock = new SteadyClock;
    return *clock;
}

} // namespace qel
