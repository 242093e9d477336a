// The sink of event_stream: the UI's stream port together with a closer that
// every copy shares. When the last copy goes away, the closer posts the
// end-of-stream message to the port, exactly once, on whichever thread drops
// that copy. Copies may live on different threads; each copy is used by one.
#pragma once

#include "bridge/posting.h"
#include "wire/reply.h"

#include <cstdint>
#include <memory>

namespace qel::bridge {

class StreamSink {
public:
    explicit StreamSink(std::int64_t port) : m_closer(std::make_shared<Closer>(port)) {}

    std::int64_t port() const { return m_closer->port; }

    // Posts one stream message (normally wire::event_message), which counts
    // as in flight until the UI releases it (see wait_for_event_room). False
    // when the UI refused it, which means that the stream port is gone: the
    // caller should stop and drop the sink.
    [[nodiscard]] bool post(wire::Message message) const
    {
        return try_post_event(m_closer->port, std::move(message));
    }

private:
    struct Closer {
        explicit Closer(std::int64_t p) : port(p) {}
        Closer(const Closer&) = delete;
        Closer& operator=(const Closer&) = delete;
        ~Closer() { post_end_of_stream(port); }
        std::int64_t port;
    };

    std::shared_ptr<Closer> m_closer;
};

} // namespace qel::bridge
