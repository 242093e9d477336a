// The whole UI program idle with 64 simulated units: AppState over the built
// engine in simulation, set up as the app-state benchmark sets it up, and the
// page in a window of the program's size on a real X server, so that what an
// event costs includes refreshing and drawing the page. Every unit is polled
// every 5 s and reports its settings unchanged.
//
// Over 60 s of wall time: the CPU time of the whole process (the engine's
// workers, event thread, forwarder and pool, and the main thread with the
// page) as a share of one core, the main thread's own share, and a second:
// the events that reached the state, its list_units calls and notifications,
// and the main loop's wakes for posted messages. A plain program, because
// the quantities are process-wide and wall-clock; it restarts itself under
// the display-test runner.
#include "counting_engine.h"
#include "engine/engine_bridge.h"
#include "model/app_state.h"
#include "runtime/message_ports.h"
#include "support/app_window.h"
#include "support/real_engine.h"
#include "support/view_probe.h"
#include "under_display.h"

#include <chrono>
#include <cstdio>
#include <ctime>
#include <memory>
#include <sys/resource.h>

namespace {

using namespace qel;
using namespace qel::ui;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr std::size_t kUnits = 64;
constexpr auto kWindow = 60s;

double seconds(const timeval& t)
{
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6;
}

double processCpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

double mainThreadCpuSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

bool allListed(const AppState& state)
{
    if (state.units().size() < kUnits) return false;
    for (const auto& [uuid, unit] : state.units()) {
        if (!unit.settings) return false;
    }
    return true;
}

} // namespace

int main(int, char** argv)
{
    bench::runUnderDisplay(argv, QEL_DISPLAY_RUNNER);
    test::initGtk();
    test::initRealEngine();
    bench::CountingEngine engine(EngineBridge::instance());
    AppState state(engine);
    std::uint64_t notifications = 0;
    const Subscription counting = state.addListener([&] { ++notifications; });
    auto presets = std::make_unique<test::TemporaryPresets>();

    test::await(state.start(true));
    for (std::size_t index = 2; index < kUnits; ++index) {
        // The range and channel count of SIM0001, as the app-state benchmark.
        test::await(
            test::addSimulatedUnit({"BENCH" + std::to_string(index + 1),
                                    static_cast<std::int32_t>(1000 + index), 215000, 217000, 10}));
    }
    if (!test::runUntil([&] { return allListed(state); }, 60s)) {
        std::fprintf(stderr, "the 64 units did not all report\n");
        return 1;
    }
    QelApp* app = nullptr;
    const auto window = test::showAppWindow(state, *presets->store, engine, app);
    // Past the units' first reports and the page's first frames.
    test::runUntil([] { return false; }, 10s);

    const std::uint64_t events = engine.events();
    const std::uint64_t lists = engine.listCalls();
    const std::uint64_t notified = notifications;
    const std::uint64_t wakes = MessagePorts::wakeCount();
    const double process_before = processCpuSeconds();
    const double main_before = mainThreadCpuSeconds();
    const auto start = Clock::now();
    test::runUntil([] { return false; },
                   std::chrono::duration_cast<std::chrono::milliseconds>(kWindow));
    const double wall = std::chrono::duration<double>(Clock::now() - start).count();
    const double process = processCpuSeconds() - process_before;
    const double main_thread = mainThreadCpuSeconds() - main_before;

    auto rate = [&](std::uint64_t count) { return static_cast<double>(count) / wall; };
    std::printf("the whole program idle with %zu simulated units, page shown, over %.1f s:\n",
                kUnits, wall);
    std::printf("  CPU: %.3f %% of one core for the process, %.3f %% on the main thread\n",
                100.0 * process / wall, 100.0 * main_thread / wall);
    std::printf("  a second: %.1f events, %.2f list_units calls, %.2f notifications, %.2f "
                "main-loop wakes for posted messages\n",
                rate(engine.events() - events), rate(engine.listCalls() - lists),
                rate(notifications - notified), rate(MessagePorts::wakeCount() - wakes));
    std::fflush(stdout);
    // Only the temporary presets folder is cleaned up; the engine's threads
    // run until the process ends.
    presets.reset();
    std::_Exit(0);
}
