// A unit on the other end of a port, played from the test thread while a
// real device worker reads it on its own: the test queues report and text
// frames, ends the stream, and reads back what the worker wrote. Shared state
// sits behind one mutex because two threads use it; a wake signal, raised
// while the worker has something to read, lets the worker sleep until then.
#pragma once

#include "device/port.h"
#include "frame/frame.h"
#include "messages/channel.h"
#include "messages/engine_messages.h"
#include "messages/event_queue.h"
#include "messages/wake_signal.h"
#include "settings/settings.h"

#include <algorithm>
#include <chrono>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace qel::testing {

class PlayedUnit {
public:
    void send(const std::vector<std::uint8_t>& bytes)
    {
        std::lock_guard lock(m_mutex);
        m_incoming.insert(m_incoming.end(), bytes.begin(), bytes.end());
        m_readable.raise();
    }
    void report(const Settings& settings)
    {
        send(Frame::encode(kCommandSettings, 0, 0xFF, settings.encode()));
    }
    void line(std::string_view text)
    {
        send(
            Frame::encode(kCommandText, 0, 0, std::vector<std::uint8_t>(text.begin(), text.end())));
    }
    void unplug()
    {
        std::lock_guard lock(m_mutex);
        m_ended = true;
        m_readable.raise();
    }
    // Answer every settings request with these settings from now on.
    void answer_polls_with(Settings settings)
    {
        std::lock_guard lock(m_mutex);
        m_answer = std::move(settings);
    }
    int polls() const
    {
        std::lock_guard lock(m_mutex);
        return m_polls;
    }
    std::vector<Settings> written() const
    {
        std::lock_guard lock(m_mutex);
        return m_written;
    }

    // The worker's side.
    ReadResult read(std::span<std::uint8_t> buffer)
    {
        std::lock_guard lock(m_mutex);
        if (m_ended) return ReadResult::received(0);
        if (m_incoming.empty()) return ReadResult::timed_out();
        const std::size_t count = std::min(buffer.size(), m_incoming.size());
        std::copy_n(m_incoming.begin(), count, buffer.begin());
        m_incoming.erase(m_incoming.begin(), m_incoming.begin() + static_cast<long>(count));
        if (m_incoming.empty()) m_readable.lower();
        return ReadResult::received(count);
    }
    int descriptor() const { return m_readable.descriptor(); }
    void take(std::span<const std::uint8_t> bytes)
    {
        std::lock_guard lock(m_mutex);
        for (const Frame& frame : m_decoder.decode(bytes)) {
            if (frame.cmd != kCommandSettings) continue;
            if (frame.payload.size() == 4) {
                ++m_polls;
                if (m_answer) {
                    const auto reply = Frame::encode(kCommandSettings, 0, 0xFF, m_answer->encode());
                    m_incoming.insert(m_incoming.end(), reply.begin(), reply.end());
                    m_readable.raise();
                }
            } else if (auto settings = Settings::decode(frame.payload)) {
                m_written.push_back(std::move(*settings));
            }
        }
    }

private:
    mutable std::mutex m_mutex;
    std::deque<std::uint8_t> m_incoming;
    bool m_ended = false;
    std::optional<Settings> m_answer;
    int m_polls = 0;
    std::vector<Settings> m_written;
    FrameDecoder m_decoder;
    WakeSignal m_readable;
};

class PlayedPort final : public Port {
public:
    explicit PlayedPort(std::shared_ptr<PlayedUnit> unit) : m_unit(std::move(unit)) {}
    ReadResult read(std::span<std::uint8_t> buffer) override { return m_unit->read(buffer); }
    ReadReadiness readiness() const override { return ReadReadiness{m_unit->descriptor(), false}; }
    std::expected<void, IoError> write_all(std::span<const std::uint8_t> bytes) override
    {
        m_unit->take(bytes);
        return {};
    }
    std::expected<void, IoError> flush() override { return {}; }
    void close() override {}

private:
    std::shared_ptr<PlayedUnit> m_unit;
};

// The next forwarded event, or none within the limit.
inline std::optional<EngineEvent>
next_event(EventReceiver& forward, std::chrono::milliseconds limit = std::chrono::seconds(5))
{
    auto event = forward.recv_for(limit);
    if (!event) return std::nullopt;
    return std::move(*event);
}

} // namespace qel::testing
