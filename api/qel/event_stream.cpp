// The event_stream call and the forwarder thread it starts. event_stream runs
// on a bridge pool worker; forward_events on its own detached thread, the only
// reader of the forward channel. The event thread that feeds the channel is
// the manager's.
#include "qel/event_stream.h"

#include "qel/calls.h"
#include "qel/engine_start.h"
#include "qel/event_conversion.h"
#include "trace/trace.h"
#include "wire/reply.h"

#include <new>
#include <stdexcept>
#include <system_error>
#include <thread>
#include <utility>

namespace qel::api {

namespace {

// Posts one event. False when the UI refused it, because it closed the stream
// port, or when no memory was left to build its message: an exception would
// end the whole process on this detached thread.
bool post_event(const bridge::StreamSink& sink, const EngineEvent& event)
{
    wire::Message message;
    try {
        const wire::QelEvent converted = to_qel_event(event);
        // The count of dropped lines reaches the UI as one line of text, and
        // the trace the same line.
        if (std::holds_alternative<EngineEvent::TextLinesDropped>(event.value) && trace_enabled()) {
            const auto& line = std::get<wire::event::Version>(converted);
            trace_line(line.uuid + " " + line.text);
        }
        message = wire::event_message(converted);
    } catch (const std::bad_alloc&) {
        return false;
    }
    return sink.post(std::move(message));
}

} // namespace

void forward_events(EventReceiver events, bridge::StreamSink sink)
{
    // Events sent before the subscription wait in the channel and come first.
    // Each is taken only once the UI has room for it, so that until then it
    // waits where newer events can still be merged into it.
    for (;;) {
        bridge::wait_for_event_room();
        auto event = events.recv();
        if (!event) break; // closed and empty: no sender is left
        // An event that cannot be posted is dropped and nothing more is
        // forwarded.
        if (!post_event(sink, *event)) break;
    }
    // The receiver goes first, so that the event thread's next send fails and
    // it stops forwarding (it keeps the units map); letting go of the sink
    // then closes the stream.
    {
        EventReceiver dropped = std::move(events);
    }
    {
        bridge::StreamSink dropped = std::move(sink);
    }
}

void event_stream(bridge::StreamSink sink)
{
    std::optional<EventReceiver> events = take_event_receiver();
    // Not started yet, or another stream already has the events: the sink is
    // let go when this returns, which closes this stream at once.
    if (!events) return;

    try {
        // Nobody joins the forwarder: it ends when its stream is closed, or
        // with the process.
        std::thread forwarder(forward_events, std::move(*events), std::move(sink));
        forwarder.detach();
    } catch (const std::system_error& error) {
        // The receiver and the sink went down with the thread that could not
        // start, so the stream is closed and no later stream can get events.
        throw std::runtime_error(std::string("failed to spawn thread: ") + error.what());
    }
}

} // namespace qel::api
