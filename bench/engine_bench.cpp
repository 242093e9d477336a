// Engine costs measured on the whole process: the CPU time and the context
// switches of idling units, simulated and on pseudo-terminals (getrusage over
// windows of ten seconds, two idle polls per unit), how late the idle polls
// come, the time from a write to its confirmation, and the rate of events
// through the event thread and the forward channel. A plain program, because
// the quantities are wall-clock and process-wide.
//
// Units on pseudo-terminals are played by a child process, so that what they
// cost is not counted: it answers every settings request as a simulated unit
// would, and reports how far apart the idle requests of each unit came.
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
    Drain(EventReceiver& forward, EventSender events)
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
    EventSender m_events;
    std::atomic<bool> m_running{false};
    std::thread m_thread;
};

// Waits until `count` units have announced themselves.
void wait_announced(EventReceiver& forward, int count)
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

IdleCost measure_idle(EventReceiver& forward, const Manager& manager)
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

// How the gaps between two idle requests of a unit, as the unit saw them,
// differed from the idle interval. The unit's own wake-up delays are in it:
// one request seen late makes the next gap short.
struct Gaps {
    double mean_ms = 0;
    double min_ms = 0;
    double max_ms = 0;
    long count = 0;
};

// Plays a simulated unit on every master of one group of terminals and
// watches the gaps between its requests (told apart by a pause of a second).
class PlayedGroup {
public:
    explicit PlayedGroup(std::vector<Terminal> terminals) : m_terminals(std::move(terminals))
    {
        for (std::size_t i = 0; i < m_terminals.size(); ++i) {
            m_units.push_back(std::make_unique<SimPort>(static_cast<std::uint32_t>(5000 + i),
                                                        sim_unit_settings(5000, 215000, 217000, 10),
                                                        std::make_shared<UnplugFlag>()));
        }
        m_last_request.resize(m_terminals.size());
        m_last_bytes.resize(m_terminals.size());
    }

    const std::vector<Terminal>& terminals() const { return m_terminals; }

    void serve(std::size_t i, Clock::time_point now, std::span<std::uint8_t> buffer)
    {
        const ssize_t count = read(m_terminals[i].master, buffer.data(), buffer.size());
        if (count <= 0) return;
        if (now - m_last_bytes[i] > 1s) {
            if (m_last_request[i] != Clock::time_point{}) {
                const double off =
                    std::chrono::duration<double, std::milli>(now - m_last_request[i] - 5s).count();
                // Only idle gaps: a unit answered while a write waits polls
                // every 1.5 s.
                if (off > -1000) {
                    m_total += off;
                    m_gaps.min_ms = m_gaps.count == 0 ? off : std::min(m_gaps.min_ms, off);
                    m_gaps.max_ms = m_gaps.count == 0 ? off : std::max(m_gaps.max_ms, off);
                    ++m_gaps.count;
                }
            }
            m_last_request[i] = now;
        }
        m_last_bytes[i] = now;
        SimPort& unit = *m_units[i];
        static_cast<void>(unit.write_all(buffer.first(static_cast<std::size_t>(count))));
        while (unit.readiness().ready_now) {
            const ReadResult answer = unit.read(buffer);
            if (answer.status != ReadStatus::Received) break;
            static_cast<void>(write(m_terminals[i].master, buffer.data(), answer.count));
        }
    }

    // Hangs up every terminal, as pulling the cables does, and gives the gaps.
    Gaps close()
    {
        for (const Terminal& terminal : m_terminals)
            ::close(terminal.master);
        m_gaps.mean_ms = m_gaps.count > 0 ? m_total / static_cast<double>(m_gaps.count) : 0;
        return m_gaps;
    }

private:
    std::vector<Terminal> m_terminals;
    std::vector<std::unique_ptr<SimPort>> m_units;
    std::vector<Clock::time_point> m_last_request;
    std::vector<Clock::time_point> m_last_bytes;
    double m_total = 0;
    Gaps m_gaps;
};

// The units on pseudo-terminals for every size, played by a child process
// forked before the engine starts anything, so that neither what the units
// cost nor the copying of the parent's pages after a fork is counted in the
// parent's figures. The parent closes one group after the other: it writes a
// byte on the command pipe, and the child hangs the group up and sends its
// gaps back.
class TerminalUnits {
public:
    TerminalUnits()
    {
        for (int units : kIdleSizes) {
            std::vector<Terminal> group;
            for (int i = 0; i < units; ++i)
                group.push_back(open_terminal());
            m_slaves.emplace_back();
            for (const Terminal& terminal : group)
                m_slaves.back().push_back(terminal.slave);
            m_groups.push_back(std::move(group));
        }
        int command[2];
        int report[2];
        if (pipe(command) != 0 || pipe(report) != 0) std::abort();
        m_child = fork();
        if (m_child == 0) {
            ::close(command[1]);
            ::close(report[0]);
            play(command[0], report[1]);
        }
        ::close(command[0]);
        ::close(report[1]);
        m_command = command[1];
        m_report = report[0];
        for (const auto& group : m_groups) {
            for (const Terminal& terminal : group)
                ::close(terminal.master);
        }
    }

    ~TerminalUnits()
    {
        ::close(m_command);
        ::close(m_report);
        waitpid(m_child, nullptr, 0);
    }

    const std::vector<std::string>& slaves(std::size_t group) const { return m_slaves[group]; }

    Gaps hang_up_next_group()
    {
        const char next = 'n';
        Gaps gaps;
        if (write(m_command, &next, 1) != 1 || read(m_report, &gaps, sizeof gaps) != sizeof gaps) {
            std::abort();
        }
        return gaps;
    }

private:
    [[noreturn]] void play(int command, int report)
    {
        std::vector<PlayedGroup> groups;
        for (auto& group : m_groups)
            groups.emplace_back(std::move(group));
        std::size_t first_open = 0;
        std::array<std::uint8_t, 512> buffer{};
        while (first_open < groups.size()) {
            std::vector<pollfd> watched{pollfd{command, POLLIN, 0}};
            for (std::size_t g = first_open; g < groups.size(); ++g) {
                for (const Terminal& terminal : groups[g].terminals())
                    watched.push_back(pollfd{terminal.master, POLLIN, 0});
            }
            if (poll(watched.data(), watched.size(), -1) <= 0) continue;
            if (watched[0].revents != 0) {
                char next = 0;
                if (read(command, &next, 1) != 1) break;
                const Gaps gaps = groups[first_open++].close();
                static_cast<void>(write(report, &gaps, sizeof gaps));
                continue;
            }
            const auto now = Clock::now();
            std::size_t at = 1;
            for (std::size_t g = first_open; g < groups.size(); ++g) {
                for (std::size_t i = 0; i < groups[g].terminals().size(); ++i, ++at) {
                    if ((watched[at].revents & POLLIN) != 0) groups[g].serve(i, now, buffer);
                }
            }
        }
        _exit(0);
    }

    std::vector<std::vector<Terminal>> m_groups;
    std::vector<std::vector<std::string>> m_slaves;
    pid_t m_child = -1;
    int m_command = -1;
    int m_report = -1;
};

void idle_cost_serial(TerminalUnits& played, std::size_t group)
{
    const std::vector<std::string>& slaves = played.slaves(group);
    const int units = static_cast<int>(slaves.size());
    auto [manager, forward] = Manager::start(PortScan::Off);
    for (int i = 0; i < units; ++i) {
        auto port = SerialPort::open(slaves[i]);
        if (!port) {
            std::fprintf(stderr, "open %s: %s\n", slaves[i].c_str(), port.error().text().c_str());
            std::abort();
        }
        manager.spawn_worker("PTY" + std::to_string(i), slaves[i], std::move(*port));
    }
    wait_announced(forward, units);
    print_idle("terminal", units, measure_idle(forward, manager));

    // Hanging up ends every worker.
    const Gaps gaps = played.hang_up_next_group();
    std::printf("  %-9s %3d units: gaps between idle polls, as the units saw them, %+.2f ms from "
                "5 s on average, from %+.2f to %+.2f ms (%ld gaps)\n",
                "", units, gaps.mean_ms, gaps.min_ms, gaps.max_ms, gaps.count);
    wait_all_gone(manager);
}

void idle_cost(TerminalUnits& played)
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
    for (std::size_t group = 0; group < kIdleSizes.size(); ++group)
        idle_cost_serial(played, group);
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
    // Outcomes of writes, which the channels never merge, so that every one
    // goes the whole way through the event thread and the forward channel.
    constexpr int kEvents = 200000;
    auto [manager, forward] = Manager::start(PortScan::Off);
    const auto start = Clock::now();
    std::thread producer([&, events = manager.events()] {
        for (int i = 0; i < kEvents; ++i) {
            static_cast<void>(events.send(EngineEvent{
                EngineEvent::WriteFinished{WriteResult{WriteResult::Confirmed{}}, "NOBODY"}}));
        }
    });
    for (int i = 0; i < kEvents; ++i) {
        if (!forward.recv_for(10s)) std::abort();
    }
    const double seconds = ms_since(start) / 1000.0;
    producer.join();
    std::printf("event path: %d WriteFinished events in %.3f s, %.0f events/s\n", kEvents, seconds,
                kEvents / seconds);
}

} // namespace

int main()
{
    // A write to a terminal whose reader has gone must fail, not end us.
    std::signal(SIGPIPE, SIG_IGN);
    // Before any thread exists.
    TerminalUnits played;
    // Idle first, while nothing else has run in the process yet.
    idle_cost(played);
    event_path();
    write_latency();
    return 0;
}
