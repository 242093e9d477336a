// The engine under a unit that floods its line: a fake unit on a
// pseudo-terminal sends the text line "FLOOD" back to back, as fast as the
// terminal takes it, while the UI's end of the event stream takes 200 µs for
// each message it is handed and releases it only then, as the UI run time
// does once a message's handler has run. The whole engine path runs: the
// device worker on a real serial port, the event thread and the forwarder
// posting through the bridge. Halfway through, a write is sent to the unit.
//
// Figures: the growth of the process's resident memory over the flood and its
// peak, the flood's rate, the events handed to the UI per second, the text
// lines the engine reported as dropped, and when the write's outcome reached
// the UI. A plain program, because the quantities are wall-clock and
// process-wide.
#include "bridge/posting.h"
#include "bridge/stream_sink.h"
#include "manager/manager.h"
#include "qel/event_stream.h"
#include "resident_memory.h"
#include "serial/serial_port.h"
#include "serial_fake_unit.h"
#include "wire/record_codec.h"
#include "wire/reply.h"

#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <mutex>
#include <string>
#include <thread>

namespace {

using namespace qel;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr auto kFlood = 20s;
constexpr auto kPerMessage = 200us;
const std::string kUnit = "FLOOD1";

// The UI's end of the stream: messages queue as the UI run time queues them,
// and one thread takes each in turn, spends kPerMessage on it, notes what it
// was and only then releases it.
class SlowConsumer {
public:
    struct Seen {
        std::uint64_t events = 0;
        std::uint64_t versions = 0;
        std::uint64_t dropped_reported = 0; // the counts of "... text lines dropped"
        bool connected = false;
        std::optional<Clock::time_point> write_finished;
        bool write_confirmed = false;
    };

    SlowConsumer() : m_thread([this] { run(); }) {}

    static bool post(std::int64_t, std::uint8_t* msg, std::int32_t len, QelReleaseFn release)
    {
        SlowConsumer& self = *s_instance;
        {
            const std::lock_guard lock(self.m_mutex);
            self.m_queue.push_back(Posted{msg, len, release});
        }
        self.m_arrived.notify_one();
        return true;
    }

    Seen seen()
    {
        const std::lock_guard lock(m_mutex);
        return m_seen;
    }

    static inline SlowConsumer* s_instance = nullptr;

private:
    struct Posted {
        std::uint8_t* bytes;
        std::int32_t length;
        QelReleaseFn release;
    };

    [[noreturn]] void run()
    {
        for (;;) {
            Posted posted{};
            {
                std::unique_lock lock(m_mutex);
                m_arrived.wait(lock, [&] { return !m_queue.empty(); });
                posted = m_queue.front();
                m_queue.pop_front();
            }
            const auto until = Clock::now() + kPerMessage;
            while (Clock::now() < until) {
            }
            note(std::span<const std::uint8_t>(posted.bytes,
                                               static_cast<std::size_t>(posted.length)));
            posted.release(posted.bytes, posted.length);
        }
    }

    void note(std::span<const std::uint8_t> message)
    {
        const wire::ReplyView reply = wire::split_reply(message);
        if (reply.action != wire::Action::Success) return;
        wire::ByteReader in(reply.payload);
        const wire::QelEvent event = wire::read_event(in);
        const std::lock_guard lock(m_mutex);
        ++m_seen.events;
        if (const auto* line = std::get_if<wire::event::Version>(&event)) {
            ++m_seen.versions;
            const auto end = line->text.find(" text line");
            if (end != std::string::npos && line->text.find("dropped") != std::string::npos)
                m_seen.dropped_reported += std::stoull(line->text.substr(0, end));
        } else if (std::holds_alternative<wire::event::Connected>(event)) {
            m_seen.connected = true;
        } else if (const auto* finished = std::get_if<wire::event::WriteFinished>(&event)) {
            m_seen.write_finished = Clock::now();
            m_seen.write_confirmed = finished->ok;
        }
    }

    std::mutex m_mutex;
    std::condition_variable m_arrived;
    std::deque<Posted> m_queue;
    Seen m_seen;
    std::thread m_thread;
};

template <typename Condition>
bool wait_until(Condition condition, std::chrono::milliseconds limit)
{
    const auto deadline = Clock::now() + limit;
    while (!condition()) {
        if (Clock::now() > deadline) return false;
        std::this_thread::sleep_for(10ms);
    }
    return true;
}

} // namespace

int main()
{
    // A write to a terminal whose reader has gone must fail, not end us.
    std::signal(SIGPIPE, SIG_IGN);
    static SlowConsumer consumer;
    SlowConsumer::s_instance = &consumer;
    bridge::set_post_function(&SlowConsumer::post);

    test_pty::FakeUnit unit(7);
    auto [manager, forward] = Manager::start(PortScan::Off);
    auto port = SerialPort::open(unit.port());
    if (!port) {
        std::fprintf(stderr, "open %s: %s\n", unit.port().c_str(), port.error().text().c_str());
        return 1;
    }
    manager.spawn_worker(kUnit, unit.port(), std::move(*port));
    std::thread(api::forward_events, std::move(forward), bridge::StreamSink(1)).detach();
    if (!wait_until([] { return consumer.seen().connected; }, 10s)) {
        std::fprintf(stderr, "the unit was not announced\n");
        return 1;
    }

    const double before = bench::residentMegabytes();
    const bench::PeakMemory memory;
    const auto start = Clock::now();
    unit.flood(test_pty::kFloodLine);
    std::optional<Clock::time_point> write_sent;
    while (Clock::now() - start < kFlood) {
        std::this_thread::sleep_for(100ms);
        if (!write_sent && Clock::now() - start >= kFlood / 2) {
            Settings settings = *manager.snapshot().at(0).settings;
            settings.delayMs = settings.delayMs == 120 ? 130 : 120;
            if (manager.write(kUnit, settings, true, true)) write_sent = Clock::now();
        }
    }
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    const std::uint64_t flooded = unit.flood_bytes();
    unit.stop_flood();
    const SlowConsumer::Seen during = consumer.seen();
    const double after = bench::residentMegabytes();
    const bool finished =
        wait_until([] { return consumer.seen().write_finished.has_value(); }, 10s);
    const SlowConsumer::Seen seen = consumer.seen();

    std::printf("flood of \"FLOOD\" text lines for %.1f s, the UI taking %lld us per message:\n",
                seconds, static_cast<long long>(kPerMessage.count()));
    std::printf("  flood: %.1f MB/s (%.0f lines/s)\n", static_cast<double>(flooded) / seconds / 1e6,
                static_cast<double>(flooded) / 11.0 / seconds);
    std::printf("  resident memory: %.1f MB before, %.1f MB after (%+.1f MB), peak %.1f MB\n",
                before, after, after - before, memory.peak());
    std::printf("  events handed to the UI: %.0f/s (%llu text lines, %llu reported dropped)\n",
                static_cast<double>(during.events) / seconds,
                static_cast<unsigned long long>(during.versions),
                static_cast<unsigned long long>(seen.dropped_reported));
    if (!write_sent) {
        std::printf("  write during the flood: refused\n");
    } else if (!finished) {
        std::printf("  write during the flood: no outcome within 10 s after the flood\n");
    } else {
        const double after_send =
            std::chrono::duration<double>(*seen.write_finished - *write_sent).count();
        std::printf("  write during the flood: %s, its outcome at the UI %.2f s after it was sent "
                    "(%s)\n",
                    seen.write_confirmed ? "confirmed" : "not confirmed", after_send,
                    during.write_finished ? "during the flood" : "after the flood");
    }
    std::fflush(stdout);
    // The detached threads end with the process.
    std::_Exit(0);
}
