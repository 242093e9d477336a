// The UI's side of the call bridge, against the built engine library bound
// through EngineBridge exactly as the UI binds it, on the GLib main loop:
//
// - a sync call through EngineApi (encode, dispatch, decode, release); the
//   goal is at most 2 us;
// - an async call made on the main thread until the coroutine that awaits it
//   resumes on the main loop (a read of an unknown unit, which the engine
//   answers at once);
// - events per second delivered from the engine's post function to a stream
//   listener on the main loop, while 64 simulated units are asked to report
//   again and again (bounded by how fast the units answer);
// - messages per second that the run time alone delivers from a posting
//   thread to a port's handler on the main loop, in bursts of settings-event
//   sized messages: its capacity, well above what the units produce.
//
// One engine per process, started in simulation: the benchmarks run in the
// order written and bring the engine to the state they need.
#include "engine/engine_bridge.h"
#include "support/main_loop_wait.h"
#include "support/real_engine.h"

#include <benchmark/benchmark.h>
#include <set>
#include <span>
#include <string>
#include <thread>
#include <vector>

namespace qel::ui {
namespace {

using namespace test;
namespace event = wire::event;

constexpr std::size_t kUnits = 64;
constexpr int kRounds = 20;

void releaseCopy(std::uint8_t* bytes, std::int32_t)
{
    delete[] bytes;
}

// First, while no engine threads compete for the processors.
void BM_PortDeliveryOfABurst(benchmark::State& state)
{
    constexpr std::size_t kBurst = 1024;
    constexpr std::size_t kSettingsEventBytes = 215;
    std::size_t delivered = 0;
    const PortNumber port = MessagePorts::open([&](std::span<const std::uint8_t> message) {
        delivered += message.empty() ? 0 : 1;
        return AfterMessage::KeepOpen;
    });
    std::size_t total = 0;
    for (auto _ : state) {
        std::thread engine([port] {
            for (std::size_t i = 0; i < kBurst; ++i) {
                auto* bytes = new std::uint8_t[kSettingsEventBytes]();
                if (!MessagePorts::post(port, bytes, kSettingsEventBytes, &releaseCopy))
                    delete[] bytes;
            }
        });
        total += kBurst;
        // Delivered while the thread still posts, as engine events are.
        const bool all_delivered = runUntil([&] { return delivered == total; });
        engine.join();
        if (!all_delivered) {
            state.SkipWithError("the burst was not delivered");
            break;
        }
    }
    MessagePorts::close(port);
    state.counters["messages_per_second"] =
        benchmark::Counter(static_cast<double>(delivered), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_PortDeliveryOfABurst)->UseRealTime()->Unit(benchmark::kMicrosecond);

EngineApi& api()
{
    initRealEngine();
    return EngineBridge::instance().api();
}

void BM_SyncBuildFeatures(benchmark::State& state)
{
    EngineApi& engine = api();
    for (auto _ : state)
        benchmark::DoNotOptimize(engine.build_features());
}
BENCHMARK(BM_SyncBuildFeatures);

void BM_SyncCoreVersion(benchmark::State& state)
{
    EngineApi& engine = api();
    for (auto _ : state)
        benchmark::DoNotOptimize(engine.core_version());
}
BENCHMARK(BM_SyncCoreVersion);

// The largest sync reply: a whole settings record of ten channels.
void BM_SyncDefaultSettings(benchmark::State& state)
{
    EngineApi& engine = api();
    for (auto _ : state)
        benchmark::DoNotOptimize(engine.default_settings());
}
BENCHMARK(BM_SyncDefaultSettings);

// Counts the events that reach the stream's listener on the main loop, and
// which units have reported their settings.
struct EventCount {
    std::size_t settings = 0;
    std::size_t versions = 0;
    std::set<std::string> reported;
};
EventCount g_count;
Subscription g_listener;

void startInSimulation()
{
    if (g_listener.isActive()) return;
    await(api().start(true));
    g_listener = api().event_stream().listen([](const wire::QelEvent& e) {
        if (const auto* settings = std::get_if<event::Settings>(&e)) {
            ++g_count.settings;
            g_count.reported.insert(settings->uuid);
        } else if (std::holds_alternative<event::Version>(e)) {
            ++g_count.versions;
        }
    });
}

Future<void> readAndResume(EngineApi& engine, bool& resumed)
{
    co_await engine.read_unit("NO-SUCH-UNIT");
    resumed = true;
}

void BM_AsyncCallUntilResumed(benchmark::State& state)
{
    startInSimulation();
    EngineApi& engine = api();
    for (auto _ : state) {
        bool resumed = false;
        Future<void> call = readAndResume(engine, resumed);
        if (!runUntil([&] { return resumed; })) {
            state.SkipWithError("the reply did not come");
            return;
        }
        call.get();
    }
}
BENCHMARK(BM_AsyncCallUntilResumed)->UseRealTime()->Unit(benchmark::kMicrosecond);

std::string unitName(std::size_t index)
{
    if (index < 2) return "SIM000" + std::to_string(index + 1);
    return "BENCH" + std::to_string(index + 1);
}

// 64 simulated units that have all reported their settings.
bool ensureUnits()
{
    startInSimulation();
    for (std::size_t index = 2; index < kUnits; ++index) {
        const std::string name = unitName(index);
        if (g_count.reported.contains(name)) continue;
        // The range and channel count of SIM0001.
        await(
            addSimulatedUnit({name, static_cast<std::int32_t>(1000 + index), 215000, 217000, 10}));
    }
    return runUntil([] { return g_count.reported.size() >= kUnits; }, 30s);
}

void BM_EventsToTheListener(benchmark::State& state)
{
    if (!ensureUnits()) {
        state.SkipWithError("the 64 units did not all report");
        return;
    }
    EngineApi& engine = api();
    std::size_t events = 0;
    for (auto _ : state) {
        const std::size_t before = g_count.settings + g_count.versions;
        std::size_t versions = g_count.versions;
        for (int round = 0; round < kRounds; ++round) {
            // Each read makes its unit report: one settings and one version
            // event. The reads' own replies are not waited for.
            for (std::size_t index = 0; index < kUnits; ++index)
                detach(engine.read_unit(unitName(index)));
            versions += kUnits;
            if (!runUntil([&] { return g_count.versions >= versions; }, 30s)) {
                state.SkipWithError("the units did not report");
                return;
            }
        }
        events += g_count.settings + g_count.versions - before;
    }
    state.counters["events_per_second"] =
        benchmark::Counter(static_cast<double>(events), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_EventsToTheListener)->Iterations(3)->UseRealTime()->Unit(benchmark::kMillisecond);

} // namespace
} // namespace qel::ui

BENCHMARK_MAIN();
