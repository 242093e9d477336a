// The engine API as the UI meets it: the built library loaded by name, calls
// made through the exported dispatcher, replies and events taken by a post
// function. One engine per process, started in simulation: the benchmarks run
// in the order written and each adds the simulated units it needs.
//
// - list_units with 2 and with 64 simulated units, from dispatch_async_call
//   until the post function is handed the reply; the harness's decoding of
//   that reply is measured apart;
// - write_all_units to 64 units until every writeFinished has been posted
//   (bounded below by the units' one-second confirmation delay);
// - events per second reaching the post function while all 64 units are
//   asked to report again and again (bounded by how fast the units answer);
// - events per second through the forwarder alone (conversion, encoding and
//   posting of ten-channel settings events), run from the static API library.
#include "bridge/posting.h"
#include "qel/defaults.h"
#include "qel/event_stream.h"
#include "qel_engine_harness.h"

#include <atomic>
#include <benchmark/benchmark.h>
#include <chrono>
#include <string>
#include <thread>

namespace qel {
namespace {

using namespace harness;
using wire::CallId;

constexpr std::size_t kSettingsTag = 2;
constexpr std::size_t kVersionTag = 3;
constexpr std::size_t kWriteFinishedTag = 4;

std::int64_t g_stream = 0;
std::size_t g_units = 0;

// The uuid of the unit at `index`: the two units of a simulated start, then
// the ones added here.
std::string bench_unit_name(std::size_t index)
{
    if (index == 0) return "SIM0001";
    if (index == 1) return "SIM0002";
    return "BENCH" + std::to_string(index + 1);
}

std::size_t listed_with_settings()
{
    std::size_t count = 0;
    for (const wire::UnitInfo& unit : units_of(await_reply(call_async(CallId::ListUnits))))
        count += unit.settings.has_value() ? 1 : 0;
    return count;
}

// Starts the engine once and brings it to `units` simulated units, all of
// which have reported their settings.
void ensure_units(std::size_t units)
{
    if (g_units == 0) {
        await_reply(call_async(CallId::Start, encode_args(wire::StartArgs{true})));
        const std::int64_t reply = fresh_port();
        g_stream = fresh_port();
        Mailbox::instance().count_only(g_stream);
        call_async(CallId::EventStream, encode_args(wire::EventStreamArgs{g_stream}), reply);
        await_reply(reply);
        g_units = 2;
    }
    for (; g_units < units; ++g_units) {
        // The range and channel count of SIM0001, so that its settings suit
        // every unit as a write template.
        await_reply(call_async(CallId::AddSimulatedUnit,
                               encode_args(wire::AddSimulatedUnitArgs{
                                   bench_unit_name(g_units), static_cast<std::int32_t>(g_units + 1),
                                   215000, 217000, 10})));
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (listed_with_settings() < units && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
}

// The time at which the post function was handed a message for the watched
// port; every message then goes on to the mailbox as usual.
std::atomic<std::int64_t> g_watched_port{0};
std::atomic<std::chrono::steady_clock::rep> g_posted_at{0};

bool timing_post(std::int64_t port, std::uint8_t* msg, std::int32_t len, QelReleaseFn release)
{
    if (port == g_watched_port.load()) {
        g_posted_at = std::chrono::steady_clock::now().time_since_epoch().count();
    }
    return Mailbox::post(port, msg, len, release);
}

// From the dispatch until the reply reaches the post function: the engine's
// part of a listing, without the harness's copying and decoding.
void BM_ListUnits(benchmark::State& state)
{
    const auto units = static_cast<std::size_t>(state.range(0));
    ensure_units(units);
    engine().set_post_function(&timing_post);
    std::size_t bytes = 0;
    for (auto _ : state) {
        const std::int64_t port = fresh_port();
        g_watched_port = port;
        const auto start = std::chrono::steady_clock::now();
        call_async(CallId::ListUnits, {}, port);
        const Reply reply = await_reply(port);
        const std::chrono::steady_clock::time_point posted{
            std::chrono::steady_clock::duration(g_posted_at.load())};
        state.SetIterationTime(std::chrono::duration<double>(posted - start).count());
        bytes = reply.payload.size() + 1;
    }
    engine().set_post_function(&Mailbox::post);
    state.counters["units"] = static_cast<double>(units);
    state.counters["reply_bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_ListUnits)->Arg(2)->Arg(64)->Unit(benchmark::kMicrosecond)->UseManualTime();

// The harness decoding the reply of a listing, as the UI decodes it.
void BM_ListUnitsDecoding(benchmark::State& state)
{
    const auto units = static_cast<std::size_t>(state.range(0));
    ensure_units(units);
    const Reply reply = await_reply(call_async(CallId::ListUnits));
    for (auto _ : state) {
        const std::vector<wire::UnitInfo> infos = units_of(reply);
        benchmark::DoNotOptimize(infos.data());
    }
    state.counters["units"] = static_cast<double>(units);
}
BENCHMARK(BM_ListUnitsDecoding)->Arg(64)->Unit(benchmark::kMicrosecond);

void BM_WriteAllUnits(benchmark::State& state)
{
    ensure_units(64);
    wire::QelSettings settings;
    for (const wire::UnitInfo& unit : units_of(await_reply(call_async(CallId::ListUnits)))) {
        if (unit.uuid == "SIM0001") settings = *unit.settings;
    }
    bool dim = false;
    for (auto _ : state) {
        // A different value each time, so that every write really changes the
        // units and is confirmed by what they report back.
        dim = !dim;
        settings.led = dim ? "DIM" : "ON";
        const std::size_t before = Mailbox::instance().counted(g_stream, kWriteFinishedTag);
        const auto refused = write_results_of(await_reply(call_async(
            CallId::WriteAllUnits, encode_args(wire::WriteAllUnitsArgs{settings, true}))));
        if (!refused.empty()) {
            state.SkipWithError(("refused: " + refused.front().problems.front()).c_str());
            break;
        }
        if (!Mailbox::instance().wait_counted(g_stream, kWriteFinishedTag, before + g_units,
                                              std::chrono::seconds(10))) {
            state.SkipWithError("not every write finished");
            break;
        }
    }
    state.counters["units"] = static_cast<double>(g_units);
}
BENCHMARK(BM_WriteAllUnits)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_EventStream(benchmark::State& state)
{
    ensure_units(64);
    constexpr int kRounds = 20;
    std::size_t events = 0;
    std::vector<Bytes> reads;
    for (std::size_t unit = 0; unit < 64; ++unit)
        reads.push_back(encode_args(wire::ReadUnitArgs{bench_unit_name(unit)}));
    // The reads' replies are not waited for: they go to one port that only
    // counts, so that the calls keep the units busy.
    const std::int64_t read_replies = fresh_port();
    Mailbox::instance().count_only(read_replies);
    Mailbox& box = Mailbox::instance();
    for (auto _ : state) {
        const std::size_t before =
            box.counted(g_stream, kSettingsTag) + box.counted(g_stream, kVersionTag);
        // Each read makes its unit report: one settings and one version event.
        std::size_t versions = box.counted(g_stream, kVersionTag);
        for (int round = 0; round < kRounds; ++round) {
            versions += reads.size();
            for (const Bytes& read : reads)
                call_async(CallId::ReadUnit, read, read_replies);
            if (!box.wait_counted(g_stream, kVersionTag, versions, std::chrono::seconds(10))) {
                state.SkipWithError("the units did not report");
                return;
            }
        }
        events += box.counted(g_stream, kSettingsTag) + box.counted(g_stream, kVersionTag) - before;
    }
    state.counters["events_per_second"] =
        benchmark::Counter(static_cast<double>(events), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_EventStream)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

std::atomic<std::size_t> g_forwarded{0};

bool count_forwarded(std::int64_t, std::uint8_t* msg, std::int32_t len, QelReleaseFn release)
{
    g_forwarded.fetch_add(1, std::memory_order_relaxed);
    release(msg, len);
    return true;
}

// The forwarder of this program's own build (not the loaded library's) fed
// from a channel filled beforehand, so that only its work is timed.
void BM_ForwardEvents(benchmark::State& state)
{
    constexpr std::size_t kEvents = 10000;
    const Settings settings = api::factory_default_settings();
    bridge::set_post_function(&count_forwarded);
    for (auto _ : state) {
        state.PauseTiming();
        auto [sender, receiver] = make_event_channel();
        // One report of each of many units: none replaces another.
        for (std::size_t i = 0; i < kEvents; ++i)
            (void)sender.send(
                EngineEvent{EngineEvent::Settings{"SIM" + std::to_string(i), settings}});
        {
            auto closed = std::move(sender);
        } // the forwarder ends once the queue is drained
        state.ResumeTiming();
        api::forward_events(std::move(receiver), bridge::StreamSink(1));
    }
    state.counters["events_per_second"] = benchmark::Counter(
        static_cast<double>(kEvents * state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ForwardEvents)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
} // namespace qel

BENCHMARK_MAIN();
