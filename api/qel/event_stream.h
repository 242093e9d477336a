// The engine's end of the event stream: the forwarder that posts every event
// to the UI's stream port. forward_events is the body of the one forwarder
// thread, started by the event_stream call (qel/calls.h) on a pool worker.
// Keeping the units map is the manager's; converting events is
// event_conversion's.
#pragma once

#include "bridge/stream_sink.h"
#include "messages/channel.h"
#include "messages/engine_messages.h"
#include "messages/event_queue.h"

namespace qel::api {

// Posts every event of the forward channel to the sink's port, in order, until
// the channel closes, a post is refused (the UI closed its stream port) or no
// memory is left to build an event's message. Then it drops the receiver, and
// the sink with it, which closes the stream.
void forward_events(EventReceiver events, bridge::StreamSink sink);

} // namespace qel::api
