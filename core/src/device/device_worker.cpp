// The device worker's cycle: wait, then command, poll, no-answer check, read,
// frames. Runs on the unit's own thread "qel-<uuid>"; all its state is
// private to that thread. Starting it and keeping the units map are the
// manager's.
#include "device/device_worker.h"

#include "device/paced_write.h"
#include "device/report_comparison.h"
#include "device/text_line.h"
#include "frame/frame.h"
#include "frame/stale_frame.h"
#include "time/just_after.h"
#include "trace/trace.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <optional>
#include <variant>
#include <vector>

namespace qel {

namespace {

// The settings request, the same ten bytes every time. A constant without a
// destructor, because detached workers may still poll while the process exits.
constexpr std::array<std::uint8_t, 10> kSettingsRequest{0xAA, 0x2E, 0x04, 0x00, 0x00,
                                                        0x80, 0x44, 0x33, 0x22, 0x11};

using TimePoint = Clock::TimePoint;
using StopReason = std::string;

std::string hex_byte(std::uint8_t byte)
{
    char text[3];
    std::snprintf(text, sizeof text, "%02x", byte);
    return text;
}

class DeviceWorker {
public:
    DeviceWorker(std::string uuid, std::unique_ptr<Port> port, EventSender events,
                 Receiver<DeviceCommand> commands, WorkerOptions options)
        : DeviceWorker(std::move(uuid), std::move(port), std::move(events), std::move(commands),
                       options, options.clock->now())
    {
    }

    void run()
    {
        for (;;) {
            if (auto reason = cycle()) {
                stop(*reason);
                return;
            }
        }
    }

private:
    // Last received and the poll gate both start at the one start instant.
    DeviceWorker(std::string uuid, std::unique_ptr<Port> port, EventSender events,
                 Receiver<DeviceCommand> commands, WorkerOptions options, TimePoint start)
        : m_uuid(std::move(uuid)), m_port(std::move(port)), m_events(std::move(events)),
          m_commands(std::move(commands)), m_token(options.token), m_clock(*options.clock),
          m_stale(start), m_poll_gate(start)
    {
    }

    struct PendingWrite {
        Settings settings;
        TimePoint sent_at;
        std::optional<TimePoint> last_poll;

        // The first instant at which the write has gone unanswered for more
        // than kNoAnswerAfter: the wait sleeps until it, and
        // give_up_unanswered_write acts from it on.
        TimePoint no_answer_at() const { return sent_at + kNoAnswerAfter + kJustAfter; }
    };

    // One cycle; gives the stop reason when the worker must stop. The wait
    // is the cycle's only pause: everything after it runs on what is there.
    std::optional<StopReason> cycle()
    {
        wait_for_work();
        const TimePoint now = m_clock.now();
        if (auto reason = take_command()) return reason;
        if (auto reason = poll_when_due(now)) return reason;
        give_up_unanswered_write(now);
        std::vector<Frame> frames;
        if (auto reason = read_port(now, frames)) return reason;
        for (const Frame& frame : frames)
            handle_frame(frame);
        return std::nullopt;
    }

    // Sleeps until the port has something to read, a command is queued (or
    // the channel closed), or the earliest instant at which the cycle has
    // something to do by itself.
    void wait_for_work()
    {
        m_clock.wait_until(next_deadline(),
                           WaitSources{m_port->readiness(), m_commands.descriptor()});
    }

    TimePoint next_deadline() const
    {
        TimePoint deadline = next_poll();
        if (m_pending) deadline = std::min(deadline, m_pending->no_answer_at());
        if (auto stale = m_stale.expiry(m_decoder)) deadline = std::min(deadline, *stale);
        return deadline;
    }

    // The first instant at which a poll is due: the wait sleeps until it, and
    // poll_when_due polls from it on. While a write waits, its own poll count
    // rules; a Refresh then has no effect of its own.
    TimePoint next_poll() const
    {
        const std::optional<TimePoint> last = m_pending ? m_pending->last_poll : m_last_poll;
        if (!last) return m_poll_gate;
        const auto interval =
            m_pending ? Clock::Duration(kPendingPollInterval) : Clock::Duration(kIdlePollInterval);
        return std::max(m_poll_gate, *last + interval);
    }

    // One command per cycle; others wait in the channel, which keeps the
    // next wait from sleeping.
    std::optional<StopReason> take_command()
    {
        auto command = m_commands.try_recv();
        if (!command) {
            if (command.error() == RecvError::Closed) return StopReason("stopped");
            return std::nullopt;
        }
        if (std::holds_alternative<DeviceCommand::Refresh>(command->value)) {
            m_last_poll.reset();
            return std::nullopt;
        }
        auto& write = std::get<DeviceCommand::Write>(command->value);
        if (m_pending) {
            send(EngineEvent::WriteFinished{WriteResult{WriteResult::Busy{}}, m_uuid});
            return std::nullopt;
        }
        const auto frame = Frame::encode(kCommandSettings, 0, 0, write.settings.encode());
        if (auto sent = paced_write(m_uuid, *m_port, frame, m_clock); !sent) {
            send(EngineEvent::WriteFinished{
                WriteResult{WriteResult::WriteFailed{sent.error().text}}, m_uuid});
            return "write failed: " + sent.error().text;
        }
        const TimePoint sent_at = m_clock.now();
        m_poll_gate = sent_at + kConfirmDelay;
        m_pending = PendingWrite{std::move(write.settings), sent_at, std::nullopt};
        return std::nullopt;
    }

    std::optional<StopReason> poll_when_due(TimePoint now)
    {
        if (now < next_poll()) return std::nullopt;
        if (auto sent = paced_write(m_uuid, *m_port, kSettingsRequest, m_clock); !sent) {
            return "write failed: " + sent.error().text;
        }
        if (m_pending) m_pending->last_poll = now;
        m_last_poll = now;
        return std::nullopt;
    }

    void give_up_unanswered_write(TimePoint now)
    {
        if (!m_pending || now < m_pending->no_answer_at()) return;
        m_pending.reset();
        send(EngineEvent::WriteFinished{WriteResult{WriteResult::NoAnswer{}}, m_uuid});
    }

    // `now` is the cycle's time: the stale partial frame rule compares with
    // it like every other timing of the cycle.
    std::optional<StopReason> read_port(TimePoint now, std::vector<Frame>& frames)
    {
        const ReadResult result = m_port->read(m_buffer);
        switch (result.status) {
        case ReadStatus::Failed:
            if (!is_timeout(result.error)) {
                return "read failed: " + result.error.text + " (" +
                       std::string(kind_name(result.error.kind)) + ")";
            }
            [[fallthrough]];
        case ReadStatus::TimedOut:
            frames = m_stale.on_read_timeout(m_decoder, now);
            break;
        case ReadStatus::Received: {
            if (result.count == 0) return StopReason("device closed");
            m_stale.bytes_received(m_clock.now());
            const auto bytes = std::span<const std::uint8_t>(m_buffer).first(result.count);
            if (trace_enabled()) trace_line(m_uuid + " rx " + hex_dump(bytes));
            const std::uint64_t dropped = m_decoder.dropped();
            frames = m_decoder.decode(bytes);
            if (m_decoder.dropped() > dropped && trace_enabled()) {
                trace_line(m_uuid + " bad checksum, " + std::to_string(m_decoder.dropped()) +
                           " dropped so far");
            }
            break;
        }
        }
        return std::nullopt;
    }

    void handle_frame(const Frame& frame)
    {
        if (trace_enabled()) {
            trace_line(m_uuid + " frame cmd " + hex_byte(frame.cmd) + " src " +
                       hex_byte(frame.src) + " dst " + hex_byte(frame.dst) + " len " +
                       std::to_string(frame.payload.size()));
        }
        if (frame.cmd == kCommandText) {
            send(EngineEvent::Version{m_uuid, text_line(frame.payload)});
        } else if (frame.cmd == kCommandSettings) {
            handle_settings_frame(frame.payload);
        }
    }

    void handle_settings_frame(std::span<const std::uint8_t> payload)
    {
        const std::optional<std::uint32_t> marker = struct_type_of(payload);
        if (!marker) {
            if (trace_enabled()) trace_line(m_uuid + " settings frame ignored: struct type None");
            return;
        }
        if (*marker != kStructTypeMarker) {
            if (trace_enabled()) {
                trace_line(m_uuid + " settings frame ignored: struct type Some(" +
                           std::to_string(*marker) + ")");
            }
            return;
        }
        auto report = Settings::decode(payload);
        if (!report) {
            if (trace_enabled()) {
                trace_line(m_uuid + " settings not decoded: " + report.error().diagnostic());
            }
            return;
        }
        confirm_pending_write(*report);
        send(EngineEvent::Settings{m_uuid, std::move(*report)});
    }

    // A report confirms (or refutes) the waiting write only once the unit has
    // had its second to take it, and only when it knows its frequency range:
    // a unit that reports no range has not finished starting up.
    void confirm_pending_write(const Settings& report)
    {
        if (!m_pending || report.minFreq == 0 || report.maxFreq <= report.minFreq) return;
        if (m_clock.now() < m_poll_gate) return;
        WriteResult outcome = compare_report(report, m_pending->settings);
        m_pending.reset();
        send(EngineEvent::WriteFinished{std::move(outcome), m_uuid});
    }

    void stop(const StopReason& reason)
    {
        m_pending.reset();
        m_commands = Receiver<DeviceCommand>();
        m_port->close();
        if (trace_enabled()) trace_line(m_uuid + " worker stopped: " + reason);
        send(EngineEvent::Disconnected{m_uuid, reason});
    }

    void send(EngineEvent::Variant event)
    {
        // A failed send means the event thread has ended; nobody is left to
        // tell, and the worker carries on.
        static_cast<void>(m_events.send(EngineEvent{std::move(event), m_token}));
    }

    std::string m_uuid;
    std::unique_ptr<Port> m_port;
    EventSender m_events;
    Receiver<DeviceCommand> m_commands;
    std::uint64_t m_token;
    Clock& m_clock;

    FrameDecoder m_decoder;
    StaleFrameGuard m_stale;
    std::array<std::uint8_t, kReadBufferSize> m_buffer{};
    TimePoint m_poll_gate;
    std::optional<TimePoint> m_last_poll;
    std::optional<PendingWrite> m_pending;
};

} // namespace

std::pair<Sender<DeviceCommand>, Receiver<DeviceCommand>> make_command_channel()
{
    return make_channel<DeviceCommand>(Waiting::Pollable);
}

void device_worker(std::string uuid, std::unique_ptr<Port> port, EventSender events,
                   Receiver<DeviceCommand> commands, WorkerOptions options)
{
    DeviceWorker worker(std::move(uuid), std::move(port), std::move(events), std::move(commands),
                        options);
    worker.run();
}

} // namespace qel
