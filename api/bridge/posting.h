// Posting messages to the UI's ports through the post function that the UI
// run time registered. Any thread may post; registration happens at bridge
// set-up and shutdown. Nothing here builds messages: see wire/reply.h.
#pragma once

#include "qel_bridge.h"
#include "wire/reply.h"

#include <cstdint>

namespace qel::bridge {

// Stores the post function (a null one means "absent"). From any thread.
void set_post_function(QelPostFn post);

// Makes posting inert: from now on every message is accepted and dropped.
// Used when the UI run time has shut down, so that engine threads still
// running post without effect. Returns only once no post is under way, so
// that nothing enters the UI's post function after it has returned; the post
// function must therefore never wait for the thread that calls this.
void make_posting_inert();

// Hands the message to the UI run time. Returns false when no post function
// is stored or the UI refused the message (unknown or closed port); the
// message has then been released here. When no memory is left to hand the
// message over, the out-of-memory panic reply goes in its place. Says nothing
// on refusal: callers that must warn use post_reply.
[[nodiscard]] bool try_post(std::int64_t port, wire::Message message);

// The event stream's flow control. At most kEventsInFlight of its messages
// are with the UI at once (posted and not yet released): the UI releases a
// message once its handler has run, and until then the forwarder waits
// before it takes the next event. The events then wait in the engine, where
// they are merged (messages/event_queue.h), instead of piling up in the UI's
// queue. There is one forwarder per process, so one count serves.
inline constexpr int kEventsInFlight = QEL_EVENTS_IN_FLIGHT;

// The forwarder's thread: waits until fewer than kEventsInFlight event
// messages are with the UI.
void wait_for_event_room();

// try_post for a message of the event stream, which counts as in flight
// until the UI releases it.
[[nodiscard]] bool try_post_event(std::int64_t port, wire::Message message);

// Posts the panic reply "the engine ran out of memory", which needs no
// memory of its own: for a failure that could not even be described.
bool post_out_of_memory(std::int64_t port);

// Posts a reply that nobody waits for the outcome of: a refusal releases it
// and writes a one-line warning on standard output.
void post_reply(std::int64_t port, wire::Message message);

// Posts the end-of-stream message (the single byte 02) as a reply.
void post_end_of_stream(std::int64_t port);

} // namespace qel::bridge
