// The time source of a device worker: now, sleeping, and the short wait for a
// command. Injectable so that a worker's seconds-long timing can be driven by
// a scripted clock; each worker uses its clock on its own thread only.
#pragma once

#include "messages/channel.h"
#include "messages/engine_messages.h"

#include <chrono>
#include <expected>

namespace qel {

class Clock {
public:
    using TimePoint = std::chrono::steady_clock::time_point;
    using Duration = std::chrono::steady_clock::duration;

    virtual ~Clock() = default;

    virtual TimePoint now() = 0;

    // Sleeps the whole duration; a signal does not cut it short.
    virtual void sleep_for(Duration duration) = 0;

    // Waits at most `limit` for the next command: the command, or
    // RecvError::TimedOut, or RecvError::Closed once no sender is left.
    [[nodiscard]] virtual std::expected<DeviceCommand, RecvError>
    wait_for_command(Receiver<DeviceCommand>& commands, Duration limit) = 0;
};

// The monotonic clock of the machine. Stateless, so one instance serves every
// thread.
class SteadyClock final : public Clock {
public:
    TimePoint now() override { return std::chrono::steady_clock::now(); }
    void sleep_for(Duration duration) override;
    [[nodiscard]] std::expected<DeviceCommand, RecvError>
    wait_for_command(Receiver<DeviceCommand>& commands, Duration limit) override
    {
        return commands.recv_for(limit);
    }
};

SteadyClock& steady_clock();

} // namespace qel
