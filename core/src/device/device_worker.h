// The device worker: the loop that serves one unit on its own thread for as
// long as the unit is there. It polls, writes in paced chunks, confirms each
// write by reading the unit back and reports everything as events. It never
// touches the units map; only its command channel and events reach it.
#pragma once

#include "device/clock.h"
#include "device/port.h"
#include "messages/channel.h"
#include "messages/engine_messages.h"
#include "messages/event_queue.h"

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>

namespace qel {

// The timing of the cycle. Between cycles the worker sleeps until the port
// or its command channel has something, or until the earliest of these
// instants comes; an idle unit therefore costs a wake-up per poll, not one
// per read time-out.
inline constexpr std::chrono::seconds kIdlePollInterval{5};
inline constexpr std::chrono::milliseconds kPendingPollInterval{1500};
// Polls and confirmations wait this long after a write, so that the unit has
// taken the new settings before it is asked for them.
inline constexpr std::chrono::seconds kConfirmDelay{1};
// A write with no usable report for longer than this ends with NoAnswer.
inline constexpr std::chrono::seconds kNoAnswerAfter{6};
inline constexpr std::size_t kReadBufferSize = 512;

// Makes a worker's command channel, the only kind of channel a worker takes.
// It is pollable (Waiting::Pollable): the worker sleeps on its receiver's
// descriptor, and a command on a channel without one would wait for the next
// deadline. Any thread; throws std::system_error when the descriptor cannot
// be made.
std::pair<Sender<DeviceCommand>, Receiver<DeviceCommand>> make_command_channel();

struct WorkerOptions {
    // Stamped on every event, so that the event thread can tell this worker's
    // events from those of a worker that has replaced it; 0 for none.
    std::uint64_t token = 0;
    Clock* clock = &steady_clock();
};

// The body of a worker thread. Runs cycles, each after one wait (see
// Clock::wait_until), until the command channel closes ("stopped"), a read
// gives 0 bytes ("device closed"), a send fails ("write failed: ...") or a
// read fails ("read failed: <text> (<Kind>)"); then closes the port and sends
// Disconnected with the reason as its last event. Events that cannot be
// delivered are dropped. The command receiver must come from
// make_command_channel.
void device_worker(std::string uuid, std::unique_ptr<Port> port, EventSender events,
                   Receiver<DeviceCommand> commands, WorkerOptions options = {});

} // namespace qel
