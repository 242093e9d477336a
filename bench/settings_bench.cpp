// Cost of the settings record's codec and JSON forms for a full ten-channel
// record: each report a worker receives is decoded, each write encoded, and a
// write confirmation builds JSON values while the unit list prints the text.
#include "settings/settings_json.h"

#include <benchmark/benchmark.h>

namespace {

qel::Settings ten_channel_settings()
{
    qel::Settings settings;
    settings.unitName = "Stage-Left_7";
    settings.unitSerialNum = 16909060;
    settings.encryption = 0xABCDEF;
    settings.minFreq = 192000;
    settings.maxFreq = 229975;
    settings.hphMode = qel::HphMode::unknown(7);
    for (std::uint8_t i = 0; i < 10; ++i) {
        settings.channels.push_back(
            {192000u + 1000u * i, static_cast<std::uint8_t>(i + 1), i % 2 == 0, false, true});
    }
    return settings;
}

void BM_Decode(benchmark::State& state)
{
    const std::vector<std::uint8_t> bytes = ten_channel_settings().encode();
    for (auto _ : state) {
        auto decoded = qel::Settings::decode(bytes);
        benchmark::DoNotOptimize(decoded);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
}
BENCHMARK(BM_Decode);

void BM_Encode(benchmark::State& state)
{
    const qel::Settings settings = ten_channel_settings();
    for (auto _ : state) {
        auto bytes = settings.encode();
        benchmark::DoNotOptimize(bytes);
    }
}
BENCHMARK(BM_Encode);

void BM_ToJsonValue(benchmark::State& state)
{
    const qel::Settings settings = ten_channel_settings();
    for (auto _ : state) {
        auto value = settings.to_json_value();
        benchmark::DoNotOptimize(value);
    }
}
BENCHMARK(BM_ToJsonValue);

void BM_ToPrettyJson(benchmark::State& state)
{
    const qel::Settings settings = ten_channel_settings();
    for (auto _ : state) {
        auto text = settings.to_pretty_json();
        benchmark::DoNotOptimize(text);
    }
}
BENCHMARK(BM_ToPrettyJson);

} // namespace

BENCHMARK_MAIN();
