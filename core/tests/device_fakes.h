// Test doubles for driving a device worker on the test's own thread in
// simulated time: a clock that only moves when the worker sleeps or waits,
// and a port that plays a unit. The clock runs a timeline of actions (bytes
// arriving, commands, the stream ending) at their simulated instants; its
// wait jumps straight to the next action or to the worker's own deadline,
// whichever comes first, so the worker's deadlines are what the tests see.
// A whole 12-second scenario runs in milliseconds and always the same way.
#pragma once

#include "device/clock.h"
#include "device/port.h"
#include "frame/frame.h"
#include "messages/channel.h"
#include "messages/engine_messages.h"
#include "messages/event_queue.h"
#include "settings/settings.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <deque>
#include <functional>
#include <optional>
#include <poll.h>
#include <string>
#include <vector>

namespace qel::testing {

using namespace std::chrono_literals;
using Duration = Clock::Duration;
using Bytes = std::vector<std::uint8_t>;

// Moves only when told: the full length of every sleep, and in a wait up to
// the deadline or the next action of its timeline. Whatever the worker waits
// on is real (the command channel's descriptor, the port's readiness), so a
// wait returns at once when something is there, as the machine's clock does.
class FakeClock final : public Clock {
public:
    static constexpr TimePoint kStart = TimePoint{} + std::chrono::hours(1);

    TimePoint now() override { return m_now; }
    void sleep_for(Duration duration) override { m_now += duration; }

    void wait_until(TimePoint deadline, const WaitSources& sources) override
    {
        if (before_wait) before_wait();
        run_due_actions();
        if (ready(sources) || deadline <= m_now) return;
        TimePoint until = deadline;
        if (!m_timeline.empty()) until = std::min(until, kStart + m_timeline.front().first);
        m_now = std::max(m_now, until);
        run_due_actions();
    }

    // Runs `action` once the simulated time reaches `when`, at the worker's
    // first wait at or after it.
    void at(Duration when, std::function<void()> action)
    {
        m_timeline.push_back({when, std::move(action)});
        std::stable_sort(m_timeline.begin(), m_timeline.end(),
                         [](const auto& a, const auto& b) { return a.first < b.first; });
    }

    void advance(Duration duration) { m_now += duration; }
    Duration elapsed() const { return m_now - kStart; }

    // Called at the start of every wait, so at the end of every cycle.
    std::function<void()> before_wait;

private:
    static bool ready(const WaitSources& sources)
    {
        if (sources.port.ready_now) return true;
        std::array<pollfd, 2> watched{pollfd{sources.port.descriptor, POLLIN, 0},
                                      pollfd{sources.commands, POLLIN, 0}};
        return ::poll(watched.data(), watched.size(), 0) > 0;
    }

    void run_due_actions()
    {
        while (!m_timeline.empty() && m_timeline.front().first <= elapsed()) {
            auto action = std::move(m_timeline.front().second);
            m_timeline.erase(m_timeline.begin());
            action();
        }
    }

    TimePoint m_now = kStart;
    std::vector<std::pair<Duration, std::function<void()>>> m_timeline;
};

// One call the worker made on the port.
struct PortCall {
    enum class Kind { Write, Flush };
    Kind kind;
    Duration at;
    Bytes bytes; // for Write
};

// An event with the simulated time at which the worker sent it (the end of
// the cycle that sent it).
struct TimedEvent {
    Duration at;
    EngineEvent event;
};

// Plays a unit: reads give queued bytes (all of them at once) or nothing; a
// settings request is answered with `unit` when it is set, like a real unit
// would. Its timeline lives on the clock (FakeClock::at).
class ScriptedPort final : public Port {
public:
    ScriptedPort(FakeClock& clock, EventReceiver& events) : m_clock(clock), m_events(events)
    {
        m_clock.before_wait = [this] { collect_events(); };
    }

    void at(Duration when, std::function<void()> action) { m_clock.at(when, std::move(action)); }

    void queue(const Bytes& bytes)
    {
        m_incoming.insert(m_incoming.end(), bytes.begin(), bytes.end());
    }
    void end_stream() { m_end = ReadResult::received(0); }
    void fail_reads(IoError error) { m_end = ReadResult::failed(std::move(error)); }

    ReadResult read(std::span<std::uint8_t> buffer) override
    {
        // A scenario that forgot to end would otherwise run for ever.
        if (m_clock.elapsed() > 120s) m_end = ReadResult::received(0);
        if (m_end) return *m_end;
        if (!m_incoming.empty()) {
            const std::size_t count = std::min(buffer.size(), m_incoming.size());
            std::copy_n(m_incoming.begin(), count, buffer.begin());
            m_incoming.erase(m_incoming.begin(), m_incoming.begin() + static_cast<long>(count));
            return ReadResult::received(count);
        }
        return ReadResult::timed_out();
    }

    ReadReadiness readiness() const override
    {
        return ReadReadiness{-1, m_end.has_value() || !m_incoming.empty()};
    }

    std::expected<void, IoError> write_all(std::span<const std::uint8_t> bytes) override
    {
        if (write_error) {
            if (auto error = write_error(bytes)) return std::unexpected(*error);
        }
        calls.push_back(
            {PortCall::Kind::Write, m_clock.elapsed(), Bytes(bytes.begin(), bytes.end())});
        for (const Frame& frame : m_written.decode(bytes)) {
            if (frame.cmd == kCommandSettings && frame.payload.size() == 4 && unit) {
                queue(Frame::encode(kCommandSettings, 0, 0xFF, unit->encode()));
            }
            if (frame.cmd == kCommandSettings && frame.payload.size() > 4) {
                // The worker's write ends with the pause after this last chunk.
                settings_sent.push_back(m_clock.elapsed() + 5ms);
            }
            if (frame.cmd == kCommandSettings && frame.payload.size() == 4) {
                polls.push_back(m_clock.elapsed());
            }
        }
        return {};
    }

    std::expected<void, IoError> flush() override
    {
        calls.push_back({PortCall::Kind::Flush, m_clock.elapsed(), {}});
        return {};
    }

    void close() override { closed = true; }

    // Moves every event sent so far into `seen`, stamped with the time now.
    void collect_events()
    {
        while (auto event = m_events.try_recv())
            seen.push_back({m_clock.elapsed(), std::move(*event)});
    }

    std::optional<Settings> unit; // answers polls when set
    std::function<std::optional<IoError>(std::span<const std::uint8_t>)> write_error;
    std::vector<PortCall> calls;
    std::vector<Duration> polls;         // when each settings request was written
    std::vector<Duration> settings_sent; // when each settings write ended
    std::vector<TimedEvent> seen;
    bool closed = false;

private:
    FakeClock& m_clock;
    EventReceiver& m_events;
    std::deque<std::uint8_t> m_incoming;
    std::optional<ReadResult> m_end;
    FrameDecoder m_written;
};

inline Bytes report_frame(const Settings& settings)
{
    return Frame::encode(kCommandSettings, 0, 0xFF, settings.encode());
}

inline Bytes text_frame(const Bytes& payload)
{
    return Frame::encode(kCommandText, 0, 0, payload);
}

} // namespace qel::testing

namespace qel::testing {

// Lends a port that the test keeps, so that what the worker did with it can be
// read after the worker has dropped its handle.
class BorrowedPort final : public Port {
public:
    explicit BorrowedPort(Port& port) : m_port(port) {}
    ReadResult read(std::span<std::uint8_t> buffer) override { return m_port.read(buffer); }
    ReadReadiness readiness() const override { return m_port.readiness(); }
    std::expected<void, IoError> write_all(std::span<const std::uint8_t> bytes) override
    {
        return m_port.write_all(bytes);
    }
    std::expected<void, IoError> flush() override { return m_port.flush(); }
    void close() override { m_port.close(); }

private:
    Port& m_port;
};

} // namespace qel::testing
