// A unit that floods its line: the serial tests' fake unit on a
// pseudo-terminal sends the text frame "FLOOD" back to back, as fast as the
// terminal takes it, through a real serial port, the device worker, the event
// thread and the forward channel, to a reader that takes one event every
// 200 µs, far slower than the unit sends. What waits in the engine is
// measured as the two channels' lengths, which the reader samples after every
// event it takes: they stay within a few places per unit, while the unit's
// announcement, a write's outcome, the count of dropped lines and the unit's
// disconnection all reach the reader. Real time; a few seconds.
#include "manager/manager.h"
#include "manager_fakes.h"
#include "serial/serial_port.h"
#include "serial_fake_unit.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <gtest/gtest.h>
#include <mutex>
#include <thread>

namespace qel {
namespace {

using namespace std::chrono_literals;

constexpr auto kReaderPace = 200us;
const std::string kUnit = "FLOOD1";

// The slow end of the forward channel, on a thread of its own.
class SlowReader {
public:
    struct Seen {
        int connected = 0;
        int disconnected = 0;
        std::optional<WriteResult> write;
        std::uint64_t lines = 0;
        std::uint64_t dropped = 0;
        std::size_t longest_events = 0;  // events channel
        std::size_t longest_forward = 0; // forward channel
    };

    SlowReader(EventReceiver forward, EventSender events)
        : m_forward(std::move(forward)), m_events(std::move(events)), m_thread([this] { read(); })
    {
    }
    ~SlowReader()
    {
        m_stop = true;
        m_thread.join();
    }

    Seen seen() const
    {
        const std::lock_guard lock(m_mutex);
        return m_seen;
    }

    template <typename Condition>
    bool wait_until(Condition condition, std::chrono::seconds limit = 20s) const
    {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        while (!condition(seen())) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            std::this_thread::sleep_for(1ms);
        }
        return true;
    }

private:
    void read()
    {
        while (!m_stop) {
            auto event = m_forward.recv_for(50ms);
            if (!event) continue;
            std::this_thread::sleep_for(kReaderPace);
            const std::lock_guard lock(m_mutex);
            note(*event);
            m_seen.longest_events = std::max(m_seen.longest_events, m_events.queued());
            m_seen.longest_forward = std::max(m_seen.longest_forward, m_forward.queued());
        }
    }

    void note(const EngineEvent& event)
    {
        if (std::holds_alternative<EngineEvent::Connected>(event.value)) ++m_seen.connected;
        if (std::holds_alternative<EngineEvent::Disconnected>(event.value)) ++m_seen.disconnected;
        if (std::holds_alternative<EngineEvent::Version>(event.value)) ++m_seen.lines;
        if (const auto* count = std::get_if<EngineEvent::TextLinesDropped>(&event.value))
            m_seen.dropped += count->count;
        if (const auto* finished = std::get_if<EngineEvent::WriteFinished>(&event.value))
            m_seen.write = finished->outcome;
    }

    EventReceiver m_forward;
    EventSender m_events;
    mutable std::mutex m_mutex;
    Seen m_seen;
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

TEST(FloodingUnit, WhatWaitsStaysBoundedAndWhatMattersGetsThrough)
{
    test_pty::FakeUnit unit(7);
    auto port = SerialPort::open(unit.port());
    ASSERT_TRUE(port) << port.error().text();
    auto [manager, forward] = Manager::start(PortScan::Off);
    manager.spawn_worker(kUnit, unit.port(), std::move(*port));
    SlowReader reader(std::move(forward), manager.events());
    ASSERT_TRUE(reader.wait_until([](const auto& seen) { return seen.connected == 1; }));

    unit.flood(test_pty::kFloodLine);
    // Well past the reader's pace: lines have been dropped, and said so.
    ASSERT_TRUE(reader.wait_until(
        [&](const auto& seen) { return seen.dropped > 0 && unit.flood_bytes() > 2'000'000; }));

    // A write during the flood is confirmed.
    Settings settings = *manager.snapshot().at(0).settings;
    settings.delayMs = settings.delayMs == 120 ? 130 : 120;
    ASSERT_TRUE(manager.write(kUnit, settings, true, true));
    ASSERT_TRUE(reader.wait_until([](const auto& seen) { return seen.write.has_value(); }));
    EXPECT_EQ(reader.seen().write, WriteResult{WriteResult::Confirmed{}});

    // Every line the unit sent is taken or counted as dropped.
    unit.stop_flood();
    EXPECT_TRUE(reader.wait_until([&](const auto& seen) {
        return seen.lines + seen.dropped >= unit.flood_bytes() / test_pty::kFloodLine.size();
    }));
    unit.unplug();
    ASSERT_TRUE(reader.wait_until([](const auto& seen) { return seen.disconnected == 1; }));

    const SlowReader::Seen seen = reader.seen();
    EXPECT_EQ(seen.connected, 1);
    EXPECT_LT(seen.lines, seen.dropped) << "the reader took only a small share of the lines";
    // One unit's lines, its count, its latest report and the few events
    // that are never merged: the same handful of places however long the
    // flood goes on.
    const std::size_t bound = EventQueue::kTextLinesPerUnit + 6;
    EXPECT_LE(seen.longest_events, bound);
    EXPECT_LE(seen.longest_forward, bound);
}

} // namespace
} // namespace qel
