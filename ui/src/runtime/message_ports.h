// Message ports: where the engine's replies and events reach the main thread.
//
// A port is a number with a handler. Ports are opened and closed on the main
// thread only. The engine posts to a port from any of its threads through
// MessagePorts::post, the post function handed to it at bridge set-up: the
// message is queued together with its release function, and the first post
// of a burst wakes the default GLib main context once; the main loop then
// hands every queued message, in the order posted, to its port's handler and
// releases it once the handler has returned. Messages are handed over when
// the main loop is idle, in slices of a few milliseconds, so that input, the
// page's refresh and drawing always go first; the engine posts no more event
// messages while QEL_EVENTS_IN_FLIGHT of them wait unreleased (qel_bridge.h).
// A message whose port closed after it was posted is released without being
// handed to anyone; a post to a port that is closed (or was never opened) is
// refused and the message stays the poster's. Every message accepted here is
// released exactly once, on the main thread.
//
// The registry's state is never destroyed: engine threads may still post
// while the process exits, until the bridge's shutdown hook has made the
// engine's posting inert.
#pragma once

#include "qel_bridge.h"

#include <cstdint>
#include <functional>
#include <span>

namespace qel::ui {

using PortNumber = std::int64_t;

// What becomes of a port once its handler has taken a message.
enum class AfterMessage {
    KeepOpen, // a stream port, until its end or error
    Close,    // a one-shot reply port, or a stream that has ended
};

// Takes one message on the main thread. The bytes are valid only during the
// call: they are released when the handler returns (or throws).
using MessageHandler = std::function<AfterMessage(std::span<const std::uint8_t> message)>;

class MessagePorts {
public:
    // Main thread. Opens a port with a number never handed out before.
    static PortNumber open(MessageHandler handler);

    // Main thread. Closes the port; messages already queued for it are
    // released on delivery, later posts are refused. Closing a closed port
    // does nothing, so a handler may close its own port.
    static void close(PortNumber port);

    // Main thread.
    static bool isOpen(PortNumber port);

    // Any thread: the post function of the bridge (QelPostFn). True when the
    // message was queued (it will be released here), false when the port is
    // not open (the caller keeps the message).
    static bool post(std::int64_t port, std::uint8_t* message, std::int32_t length,
                     QelReleaseFn release);

    // The run time's table of native functions that the engine receives at
    // bridge set-up; it lives as long as the process.
    static const QelRuntimeApi& runtimeApi();

    // Any thread. How often posting has woken the main loop so far: once per
    // burst, not once per message.
    static std::uint64_t wakeCount();
};

} // namespace qel::ui
