// The time source of a device worker: now, sleeping, and the one wait before
// each cycle, until the port or the command channel has something or the
// cycle's next deadline has come. Injectable so that a worker's seconds-long
// timing can be driven by a scripted clock; each worker uses its clock on its
// own thread only.
#pragma once

#include "device/port.h"

#include <chrono>

namespace qel {

// What a worker's wait watches besides the time.
struct WaitSources {
    ReadReadiness port;
    int commands = -1; // readable while a command is queued or the channel is closed
};

class Clock {
public:
    using TimePoint = std::chrono::steady_clock::time_point;
    using Duration = std::chrono::steady_clock::duration;

    virtual ~Clock() = default;

    virtual TimePoint now() = 0;

    // Sleeps the whole duration; a signal does not cut it short.
    virtual void sleep_for(Duration duration) = 0;

    // Sleeps until a source is ready or the deadline has come, whichever is
    // first; returns at once when the port is ready now or the deadline has
    // passed. It may also return early for no reason (a signal): the worker
    // looks at everything again after every wait.
    virtual void wait_until(TimePoint deadline, const WaitSources& sources) = 0;
};

// The monotonic clock of the machine, waiting in ppoll(2) with a deadline
// timer of the waiting thread's own. Otherwise stateless, so one instance
// serves every thread.
class SteadyClock final : public Clock {
public:
    TimePoint now() override { return std::chrono::steady_clock::now(); }
    void sleep_for(Duration duration) override;
    void wait_until(TimePoint deadline, const WaitSources& sources) override;
};

SteadyClock& steady_clock();

} // namespace qel
