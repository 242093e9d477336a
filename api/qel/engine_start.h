// The engine's process-wide state (MANAGER, EVENT_RECEIVER, SIMULATING) and
// its one start-up. Any thread: the numbered calls run on bridge pool workers,
// several at once. Nothing here stops or restarts the engine; once started it
// stays started until the process ends.
#pragma once

#include "manager/manager.h"
#include "messages/channel.h"
#include "messages/engine_messages.h"
#include "messages/event_queue.h"

#include <optional>
#include <string_view>

namespace qel::api {

// The text of the failure of a unit call made before start has finished.
inline constexpr std::string_view kNotStarted = "start() must be called first";

// The start-up proper: the manager with its threads, the two simulated units
// when simulating (otherwise the port scan), the forward receiver parked for
// event_stream, and finally the manager stored. Throws the manager's
// "spawn ... thread" failure, leaving the engine unstarted. Callers must hold
// the run-once guard: use start().
void start_once(bool simulate);

// The manager of the process, or a std::runtime_error carrying kNotStarted
// while start has not finished. The manager is never replaced or destroyed,
// so the reference stays valid for the life of the process.
[[nodiscard]] const Manager& require_manager();

// Whether the engine was started with simulated units (false before start).
[[nodiscard]] bool simulating();

// Takes the parked forward receiver out, leaving none behind: only the first
// caller after start gets it.
[[nodiscard]] std::optional<EventReceiver> take_event_receiver();

} // namespace qel::api
