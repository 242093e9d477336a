// Engine costs measured on the whole process: the CPU time and the context
// switches of idling units, simulated and on pseudo-terminals (getrusage over
// windows of ten seconds, two idle polls per unit), how late the idle polls
// come, the time from a write to its confirmation, and the rate of events
// through the event thread and the forward channel. A plain program, because
// the quantities are wall-clock and process-wide.
//
// Units on pseudo-terminals are played by a child process, so that what they
// cost is not counted: it answers every settings request as a simulated unit
// would, and reports how far apart the requests of each unit came.
#include "frame/frame.h"
#include "manager/manager.h"
#include "serial/serial_port.h"
#include "sim/sim_units.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <memory>
#include <poll.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using namespace qel;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Idle figures are taken over this much wall time per size: two idle polls
// of every unit fall into it.
constexpr auto kIdleWindow = 10s;
constexpr std::array<int, 4> kIdleSizes{2, 16, 64, 256};

// The drain thread ends when this comes through the event thread.
const std::string kStopDrain = "stop the drain";

double ms_since(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

struct Usage {
    double cpu_seconds = 0;
    long context_switches = 0;

    static Usage now()
    {
        rusage usage{};
        getrusage(RUSAGE_SELF, &usage);
        auto seconds = [](const timeval& t) {
            return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6;
        };
        return Usage{seconds(usage.ru_utime) + seconds(usage.ru_stime),
                     usage.ru_nvcsw + usage.ru_nivcsw};
    }
};

// Takes every forwarded event off the forward channel, as the UI's forwarder
// would, sleeping in a receive without a time limit. Construction returns
// once the thread runs, so that starting it is not part of a measurement.
class Drain {
public:
    Drain(Receiver<EngineEvent>& forward, Sender<EngineEvent> events)
        : m_events(std::move(events)), m_thread([this, &forward] {
              m_running = true;
              m_running.notify_all();
              for (;;) {
                  auto event = forward.recv();
                  if (!event) return;
                  const auto* problems = std::get_if<EngineEvent::OpenProblems>(&event->value);
                  if (problems != nullptr && problems->problems == std::vector{kStopDrain}) return;
              }
          })
    {
        m_running.wait(false);
    }
    ~Drain()
    {
        static_cast<void>(m_events.send(EngineEvent{EngineEvent::OpenProblems{{kStopDrain}}}));
        m_thread.join();
    }

private:
    Sender<EngineEvent> m_events;
    std::atomic<bool> m_running{false};
    std::thread m_thread;
};

// Waits until `count` units have announced themselves.
void wait_announced(Receiver<EngineEvent>& forward, int count)
{
    int seen = 0;
    while (seen < count) {
        auto event = forward.recv_for(20s);
        if (!event) std::abort();
        if (std::holds_alternative<EngineEvent::Connected>(event->value)) ++seen;
    }
}

// What idling costs over the window: CPU time as a share of one core, and
// context switches a second.
struct IdleCost {
    double cpu_percent = 0;
    double switches_per_second = 0;
};

IdleCost measure_idle(Receiver<EngineEvent>& forward, const Manager& manager)
{
    const Drain drain(forward, manager.events());
    const Usage before = Usage::now();
    const auto start = Clock::now();
    std::this_thread::sleep_for(kIdleWindow);
    const double wall = ms_since(start) / 1000.0;
    const Usage after = Usage::now();
    return IdleCost{100.0 * (after.cpu_seconds - before.cpu_seconds) / wall,
                    static_cast<double>(after.context_switches - before.context_switches) / wall};
}

// The engine with no unit at all, so that what the measurement itself costs
// (its sleeping thread, the drain) can be told from what the units cost.
IdleCost g_no_units;

void print_idle(const char* kind, int units, const IdleCost& cost)
{
    std::printf("  %-9s %3d units: %6.3f %% of one core in all, %.4f %% per unit "
                "(%.4f %% net of the engine without units), %.2f context switches per unit "
                "and second\n",
                kind, units, cost.cpu_percent, cost.cpu_percent / units,
                (cost.cpu_percent - g_no_units.cpu_percent) / units,
                cost.switches_per_second / units);
}

// Waits until every unit has left the map, so that the next size starts
// clean.
void wait_all_gone(const Manager& manager)
{
    const auto deadline = Clock::now() + 20s;
    while (Clock::now() < deadline &&
           !manager.units().with_locked([](const UnitsMap& units) { return units.empty(); })) {
        std::this_thread::sleep_for(20ms);
    }
}

std::vector<std::string> add_units(const Manager& manager, const std::string& prefix, int count)
{
    std::vector<std::string> names;
    for (int i = 0; i < count; ++i) {
        names.push_back(prefix + std::to_string(i));
        if (!add_sim_unit(manager, names.back(), 1000 + i, 215000, 217000, 10)) std::abort();
    }
    return names;
}

void unplug_all(const std::vector<std::string>& names)
{
    for (const auto& name : names)
        sim_units().unplug(name);
}

void idle_cost_simulated(int units)
{
    auto [manager, forward] = Manager::start(PortScan::Off);
    const auto names = add_units(manager, "IDLE" + std::to_string(units) + "-", units);
    wait_announced(forward, units);
    print_idle("simulated", units, measure_idle(forward, manager));
    unplug_all(names);
    wait_all_gone(manager);
}

// ---- units on pseudo-terminals ----

struct Terminal {
    int master = -1;
    std::string slave;
};

Terminal open_terminal()
{
    Terminal terminal;
    terminal.master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (terminal.master < 0 || grantpt(terminal.master) != 0 || unlockpt(terminal.master) != 0) {
        std::perror("posix_openpt");
        std::abort();
    }
    termios settings{};
    tcgetattr(terminal.master, &settings);
    cfmakeraw(&settings);
    tcsetattr(terminal.master, TCSANOW, &settings);
    terminal.slave = ptsname(terminal.master);
    return terminal;
}

// Lateness of idle polls: how much longer than the idle interval the gaps
// between two requests of a unit were.
struct Lateness {
    double mean_ms = 0;
    double max_ms = 0;
    long gaps = 0;
};

// The body of the child process: plays a simulated unit on every master
// until the parent closes `stop`, then writes the polls' lateness to
// `report`. Requests are told apart by a pause of a second.
[[noreturn]] void play_units(const std::vector<Terminal>& terminals, int stop, int report)
{
    std::vector<std::unique_ptr<SimPort>> units;
    std::vector<Clock::time_point> last_request(terminals.size());
    std::vector<Clock::time_point> last_bytes(terminals.size());
    for (std::size_t i = 0; i < terminals.size(); ++i) {
        units.push_back(std::make_unique<SimPort>(static_cast<std::uint32_t>(5000 + i),
                                                  sim_unit_settings(5000, 215000, 217000, 10),
                                                  std::make_shared<UnplugFlag>()));
    }
    std::vector<pollfd> watched;
    for (const Terminal& terminal : terminals)
        watched.push_back(pollfd{terminal.master, POLLIN, 0});
    watched.push_back(pollfd{stop, POLLIN, 0});

    Lateness lateness;
    double total = 0;
    std::array<std::uint8_t, 512> buffer{};
    for (;;) {
        if (poll(watched.data(), watched.size(), -1) <= 0) continue;
        if (watched.back().revents != 0) break;
        const auto now = Clock::now();
        for (std::size_t i = 0; i < terminals.size(); ++i) {
            if ((watched[i].revents & POLLIN) == 0) continue;
            const ssize_t count = read(terminals[i].master, buffer.data(), buffer.size());
            if (count <= 0) continue;
            if (now - last_bytes[i] > 1s) {
                if (last_request[i] != Clock::time_point{}) {
                    const double late =
                        std::chrono::duration<double, std::milli>(now - last_request[i] - 5s)
                            .count();
                    // Only idle gaps: a unit answered while a write waits
                    // polls every 1.5 s.
                    if (late > -1000) {
                        total += late;
                        lateness.max_ms = std::max(lateness.max_ms, late);
                        ++lateness.gaps;
                    }
                }
                last_request[i] = now;
            }
            last_bytes[i] = now;
            static_cast<void>(units[i]->write_all(std::span(buffer).first(count)));
            while (units[i]->readiness().ready_now) {
                const ReadResult answer = units[i]->read(buffer);
                if (answer.status != ReadStatus::Received) break;
                static_cast<void>(write(terminals[i].master, buffer.data(), answer.count));
            }
        }
    }
    lateness.mean_ms = lateness.gaps > 0 ? total / static_cast<double>(lateness.gaps) : 0;
    static_cast<void>(write(report, &lateness, sizeof lateness));
    _exit(0);
}

void idle_cost_serial(int units)
{
    std::vector<Terminal> terminals;
    for (int i = 0; i < units; ++i)
        terminals.push_back(open_terminal());
    int stop[2];
    int report[2];
    if (pipe(stop) != 0 || pipe(report) != 0) std::abort();
    const pid_t child = fork();
    if (child == 0) {
        close(stop[1]);
        close(report[0]);
        play_units(terminals, stop[0], report[1]);
    }
    close(stop[0]);
    close(report[1]);

    auto [manager, forward] = Manager::start(PortScan::Off);
    for (int i = 0; i < units; ++i) {
        auto port = SerialPort::open(terminals[i].slave);
        if (!port) {
            std::fprintf(stderr, "open %s: %s\n", terminals[i].slave.c_str(),
                         port.error().text().c_str());
            std::abort();
        }
        manager.spawn_worker("PTY" + std::to_string(i), terminals[i].slave, std::move(*port));
    }
    wait_announced(forward, units);
    print_idle("terminal", units, measure_idle(forward, manager));

    // Ending the child closes the masters; every worker then stops.
    close(stop[1]);
    Lateness lateness;
    if (read(report[0], &lateness, sizeof lateness) == sizeof lateness) {
        std::printf("  %-9s %3d units: idle polls %.2f ms late on average, %.2f ms at most "
                    "(%ld gaps)\n",
                    "", units, lateness.mean_ms, lateness.max_ms, lateness.gaps);
    }
    close(report[0]);
    waitpid(child, nullptr, 0);
    for (const Terminal& terminal : terminals)
        close(terminal.master);
    wait_all_gone(manager);
}

void idle_cost()
{
    std::printf("idle cost over %lld s of wall time (CPU time / wall time), events drained by a "
                "blocking receive\n",
                static_cast<long long>(kIdleWindow.count()));
    {
        auto [manager, forward] = Manager::start(PortScan::Off);
        g_no_units = measure_idle(forward, manager);
        std::printf("  no units: %.4f %% of one core, %.2f context switches a second\n",
                    g_no_units.cpu_percent, g_no_units.switches_per_second);
    }
    for (int units : kIdleSizes)
        idle_cost_simulated(units);
    for (int units : kIdleSizes)
        idle_cost_serial(units);
}

void write_latency()
{
    auto [manager, forward] = Manager::start(PortScan::Off);
    const auto one = add_units(manager, "LAT", 1);
    wait_announced(forward, 1);
    std::printf("write to confirmation, one simulated unit:\n");
    for (int round = 0; round < 3; ++round) {
        Settings settings = *manager.snapshot()[0].settings;
        settings.unitName = "ROUND" + std::to_string(round);
        const auto start = Clock::now();
        if (!manager.write(one[0], settings, false, false)) std::abort();
        for (;;) {
            auto event = forward.recv_for(10s);
            if (!event) std::abort();
            if (std::holds_alternative<EngineEvent::WriteFinished>(event->value)) break;
        }
        std::printf("  round %d: %.1f ms\n", round, ms_since(start));
    }
    unplug_all(one);

    auto [many_manager, many_forward] = Manager::start(PortScan::Off);
    const auto many = add_units(many_manager, "ALL", 64);
    wait_announced(many_forward, 64);
    Settings settings = *many_manager.snapshot()[0].settings;
    settings.delayMs = 100;
    const auto start = Clock::now();
    if (!many_manager.request_write_all(settings, false)) std::abort();
    int confirmed = 0;
    while (confirmed < 64) {
        auto event = many_forward.recv_for(10s);
        if (!event) std::abort();
        if (auto* finished = std::get_if<EngineEvent::WriteFinished>(&event->value)) {
            if (!std::holds_alternative<WriteResult::Confirmed>(finished->outcome.value))
                std::abort();
            ++confirmed;
        }
    }
    std::printf("request_write_all to 64 simulated units until all confirmed: %.1f ms\n",
                ms_since(start));
    unplug_all(many);
}

void event_path()
{
    constexpr int kEvents = 200000;
    auto [manager, forward] = Manager::start(PortScan::Off);
    const Settings settings = sim_unit_settings(1, 215000, 217000, 10);
    const auto start = Clock::now();
    std::thread producer([&, events = manager.events()] {
        for (int i = 0; i < kEvents; ++i) {
            static_cast<void>(events.send(EngineEvent{EngineEvent::Settings{"NOBODY", settings}}));
        }
    });
    for (int i = 0; i < kEvents; ++i) {
        if (!forward.recv_for(10s)) std::abort();
    }
    const double seconds = ms_since(start) / 1000.0;
    producer.join();
    std::printf("event path: %d Settings events in %.3f s, %.0f events/s\n", kEvents, seconds,
                kEvents / seconds);
}

} // namespace

int main()
{
    // A write to a terminal whose reader has gone must fail, not end us.
    std::signal(SIGPIPE, SIG_IGN);
    // Idle first, while nothing else has run in the process yet.
    idle_cost();
    event_path();
    write_latency();
    return 0;
}
