// Engine costs measured on the whole process: CPU time of idling simulated
// units (getrusage), the time from a write to its confirmation, and the rate
// of events through the event thread and the forward channel. A plain
// program, because the quantities are wall-clock and process-wide.
#include "manager/manager.h"
#include "sim/sim_units.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <string>
#include <sys/resource.h>
#include <thread>
#include <vector>

namespace {

using namespace qel;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Idle figures are taken over this much wall time per size.
constexpr auto kIdleWindow = 3s;

double cpu_seconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

double ms_since(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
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

// Waits until `count` units have reported settings (announced).
void wait_announced(Receiver<EngineEvent>& forward, int count)
{
    int seen = 0;
    while (seen < count) {
        auto event = forward.recv_for(10s);
        if (!event) std::abort();
        if (std::holds_alternative<EngineEvent::Connected>(event->value)) ++seen;
    }
}

void unplug_all(const std::vector<std::string>& names)
{
    for (const auto& name : names)
        sim_units().unplug(name);
}

void idle_cost()
{
    std::printf("idle cost over %lld s of wall time (CPU time / wall time)\n",
                static_cast<long long>(kIdleWindow.count()));
    for (int units : {2, 16, 64, 256}) {
        auto [manager, forward] = Manager::start(PortScan::Off);
        const auto names = add_units(manager, "IDLE" + std::to_string(units) + "-", units);
        wait_announced(forward, units);

        std::atomic<bool> stop{false};
        std::thread drain([&] {
            while (!stop)
                static_cast<void>(forward.recv_for(50ms));
        });
        const double cpu_before = cpu_seconds();
        const auto start = Clock::now();
        std::this_thread::sleep_for(kIdleWindow);
        const double wall = ms_since(start) / 1000.0;
        const double cpu = cpu_seconds() - cpu_before;
        stop = true;
        drain.join();
        std::printf("  %3d units: %6.2f %% of one core in all, %.4f %% per unit\n", units,
                    100.0 * cpu / wall, 100.0 * cpu / wall / units);
        unplug_all(names);
        std::this_thread::sleep_for(200ms);
    }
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
    event_path();
    write_latency();
    idle_cost();
    return 0;
}
