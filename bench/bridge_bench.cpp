// Costs of the call bridge: a synchronous call through the exported
// dispatcher of the library loaded as the UI loads it (decode, body, encode,
// free), an asynchronous call from dispatch_async_call until the post
// function has the reply, and the codec alone: a settings record with ten
// channels both ways, and the reply of list_units with 64 such units.
#include "qel_engine_harness.h"
#include "wire/byte_reader.h"
#include "wire/byte_writer.h"
#include "wire/record_codec.h"
#include "wire/reply.h"

#include <atomic>
#include <benchmark/benchmark.h>
#include <cstdint>

namespace {

std::atomic<std::int64_t> g_last_port{0};

bool post(std::int64_t port, std::uint8_t* msg, std::int32_t len, QelReleaseFn release)
{
    release(msg, len);
    g_last_port.store(port);
    g_last_port.notify_all();
    return true;
}

void BM_SyncCallRoundTrip(benchmark::State& state)
{
    constexpr std::int32_t kCoreVersion = 3;
    const qel::harness::Engine& engine = qel::harness::engine();
    for (auto _ : state) {
        const QelBuffer reply = engine.dispatch_sync_call(kCoreVersion, nullptr, 0, 0);
        benchmark::DoNotOptimize(reply.ptr);
        engine.free_sync_result(reply.ptr, reply.len);
    }
}
BENCHMARK(BM_SyncCallRoundTrip);

void BM_AsyncInitAppRoundTrip(benchmark::State& state)
{
    constexpr std::int32_t kInitApp = 7;
    const qel::harness::Engine& engine = qel::harness::engine();
    engine.set_post_function(&post);
    // Ports keep counting across the runs that Google Benchmark makes of
    // this function, so a reply is never mistaken for one of an earlier run,
    // and exactly one call is in flight at any time.
    static std::int64_t port = 0;
    for (auto _ : state) {
        ++port;
        engine.dispatch_async_call(kInitApp, port, nullptr, 0, 0);
        // Sleeps on the atomic rather than spinning, as the UI's event loop
        // would.
        for (auto seen = g_last_port.load(); seen != port; seen = g_last_port.load()) {
            g_last_port.wait(seen);
        }
    }
}
BENCHMARK(BM_AsyncInitAppRoundTrip)->UseRealTime();

qel::wire::QelSettings ten_channels()
{
    qel::wire::QelSettings s;
    s.unitName = "Stage left";
    s.voicePromptsEnable = "ENGLISH";
    s.hphMode = "STEREO";
    s.led = "ON";
    s.charge = "NORMAL";
    s.squelch = "5";
    s.abButton = "VOLUME";
    s.starButton = "CHANNEL";
    s.rfMode = "FM_ANALOG";
    s.compander = "OFF";
    s.batteryType = "NIMH";
    s.encryption = "00A1FF";
    s.audioEq = "BOOST_LOW";
    s.minFreq = 192000;
    s.maxFreq = 229975;
    for (std::uint32_t i = 0; i < 10; ++i)
        s.channels.push_back({216000 + 25 * i, true, false, true});
    return s;
}

void BM_EncodeSettings(benchmark::State& state)
{
    const auto settings = ten_channels();
    for (auto _ : state) {
        qel::wire::ByteWriter out;
        qel::wire::write_settings(out, settings);
        benchmark::DoNotOptimize(out.bytes().data());
    }
}
BENCHMARK(BM_EncodeSettings);

// The reply of list_units for 64 units with ten channels, each carrying its
// settings as pretty JSON text (about 2 KB a unit).
void BM_EncodeUnitList(benchmark::State& state)
{
    std::vector<qel::wire::UnitInfo> units(64);
    for (std::size_t i = 0; i < units.size(); ++i) {
        units[i].uuid = "UNIT" + std::to_string(i);
        units[i].port = "/dev/ttyACM" + std::to_string(i);
        units[i].version = "QEL 9.99 sn" + std::to_string(1000 + i);
        units[i].settings = ten_channels();
        units[i].settingsJson = std::string(2074, 'j');
    }
    std::size_t bytes = 0;
    for (auto _ : state) {
        const qel::wire::Message reply = qel::wire::success_reply(units);
        bytes = reply.size();
        benchmark::DoNotOptimize(reply.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(bytes * state.iterations()));
}
BENCHMARK(BM_EncodeUnitList)->Unit(benchmark::kMicrosecond);

// A settings event as the forwarder encodes it.
void BM_EncodeSettingsEvent(benchmark::State& state)
{
    const qel::wire::QelEvent event = qel::wire::event::Settings{"SIM0001", ten_channels()};
    for (auto _ : state) {
        const qel::wire::Message message = qel::wire::event_message(event);
        benchmark::DoNotOptimize(message.data());
    }
}
BENCHMARK(BM_EncodeSettingsEvent);

void BM_DecodeSettings(benchmark::State& state)
{
    qel::wire::ByteWriter out;
    qel::wire::write_settings(out, ten_channels());
    const auto bytes = out.take();
    for (auto _ : state) {
        qel::wire::ByteReader in(bytes);
        auto settings = qel::wire::read_settings(in);
        benchmark::DoNotOptimize(settings.channels.data());
    }
}
BENCHMARK(BM_DecodeSettings);

} // namespace

BENCHMARK_MAIN();
