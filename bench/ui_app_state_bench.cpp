// How much of one core the UI's main thread spends following 64 simulated
// units through AppState: every event, the list_units round trip it causes
// (the call, the reply's decoding on the main loop), the refresh of the
// units map and the notification, with one listener that only counts, as a
// view that schedules its refresh would. Measured as the main thread's CPU
// time over 10 s of wall time, running the GLib main loop:
//
// - idle: the 64 units connected and quiet;
// - writing: a write to all units, from the call until every unit has
//   confirmed and the report is out, and on to the end of the 10 s; the
//   time from the call to the report is given too.
//
// Nothing else runs on the main thread, so its CPU time is AppState's work
// and the run time's under it. One engine per process, started in
// simulation; the benchmarks run in the order written.
#include "engine/engine_bridge.h"
#include "model/app_state.h"
#include "support/main_loop_wait.h"
#include "support/real_engine.h"

#include <benchmark/benchmark.h>
#include <chrono>
#include <ctime>
#include <memory>

namespace qel::ui {
namespace {

using namespace test;

constexpr std::size_t kUnits = 64;
constexpr auto kWindow = std::chrono::seconds(10);

struct Bench {
    std::unique_ptr<AppState> state;
    Subscription counting;
    Subscription reporting;
    std::size_t notifications = 0;
    std::size_t reports = 0;
    std::chrono::steady_clock::time_point lastReport;
};

Bench& bench()
{
    static Bench* const instance = new Bench;
    return *instance;
}

bool allListed()
{
    const AppState& state = *bench().state;
    if (state.units().size() < kUnits) return false;
    for (const auto& [uuid, unit] : state.units()) {
        if (!unit.settings) return false;
    }
    return true;
}

// AppState started in simulation with 64 units that have all reported.
bool ensureUnits()
{
    Bench& b = bench();
    if (b.state) return allListed();
    setenv("QEL_SIMULATE", "1", 1);
    initRealEngine();
    b.state = std::make_unique<AppState>(EngineBridge::instance());
    b.counting = b.state->addListener([&b] { ++b.notifications; });
    b.reporting = b.state->writeReports().listen([&b](const WriteReport&) {
        ++b.reports;
        b.lastReport = std::chrono::steady_clock::now();
    });
    await(b.state->start(true));
    for (std::size_t index = 2; index < kUnits; ++index) {
        // The range and channel count of SIM0001.
        await(addSimulatedUnit({"BENCH" + std::to_string(index + 1),
                                static_cast<std::int32_t>(1000 + index), 215000, 217000, 10}));
    }
    return runUntil(allListed, std::chrono::seconds(60));
}

double threadCpuSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

// Runs the main loop for the window and reports the main thread's share of
// one core, and the notifications per second.
void measureWindow(benchmark::State& state, const std::function<void()>& begin)
{
    Bench& b = bench();
    for (auto _ : state) {
        const std::size_t notifications = b.notifications;
        const auto started = std::chrono::steady_clock::now();
        const double cpu_before = threadCpuSeconds();
        begin();
        runUntil([] { return false; },
                 std::chrono::duration_cast<std::chrono::milliseconds>(kWindow));
        const double cpu = threadCpuSeconds() - cpu_before;
        const double wall =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        state.SetIterationTime(wall);
        state.counters["main_thread_share_%"] = 100.0 * cpu / wall;
        state.counters["main_thread_cpu_ms"] = cpu * 1000.0;
        state.counters["notifications_per_s"] =
            static_cast<double>(b.notifications - notifications) / wall;
    }
}

void BM_AppStateIdle(benchmark::State& state)
{
    if (!ensureUnits()) {
        state.SkipWithError("the 64 units did not all report");
        return;
    }
    measureWindow(state, [] {});
}
BENCHMARK(BM_AppStateIdle)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

void BM_AppStateWriteToAllUnits(benchmark::State& state)
{
    if (!ensureUnits()) {
        state.SkipWithError("the 64 units did not all report");
        return;
    }
    Bench& b = bench();
    AppState& app = *b.state;
    app.select(kAllUnits);
    const std::size_t reports = b.reports;
    std::vector<std::string> refused;
    std::chrono::steady_clock::time_point sent;
    measureWindow(state, [&] {
        const std::int64_t delay = app.edited().delayMs == 250 ? 200 : 250;
        app.edit([&](EditedSettings& edited) { edited.delayMs = delay; });
        sent = std::chrono::steady_clock::now();
        refused = await(app.write());
    });
    if (!refused.empty()) {
        state.SkipWithError(("the write was refused: " + refused.back()).c_str());
    } else if (b.reports != reports + 1 || !app.pendingWrites().empty()) {
        state.SkipWithError("the write was not confirmed by every unit within the window");
    } else {
        state.counters["report_after_s"] =
            std::chrono::duration<double>(b.lastReport - sent).count();
    }
}
BENCHMARK(BM_AppStateWriteToAllUnits)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

} // namespace
} // namespace qel::ui

BENCHMARK_MAIN();
