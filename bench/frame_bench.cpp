// Throughput of FrameDecoder::decode on what a port delivers: a stream of
// valid frames (settings reports and short text lines) and pure noise, fed in
// read-sized chunks to one decoder, as a device worker does.
#include "frame/frame.h"

#include <benchmark/benchmark.h>
#include <cstdint>
#include <random>
#include <span>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

// Each stream is at least 1,048,576 bytes; the valid one overshoots by up to one frame.
constexpr std::size_t kStreamSize = 1 << 20;

Bytes valid_frames()
{
    const Bytes report(144, 0x5A);
    const Bytes text{'Q', 'E', 'L', ' ', '1', '.', '2', '.', '3'};
    Bytes stream;
    while (stream.size() < kStreamSize) {
        // The next frame is chosen by whether the byte count so far is even, not by a counter, so
        // the two kinds need not strictly alternate.
        const Bytes frame = stream.size() % 2 == 0
                                ? qel::Frame::encode(qel::kCommandSettings, 0, 0xFF, report)
                                : qel::Frame::encode(qel::kCommandText, 0, 0, text);
        stream.insert(stream.end(), frame.begin(), frame.end());
    }
    return stream;
}

Bytes noise()
{
    // A fixed seed gives every run the same noise.
    std::mt19937 random(7);
    std::uniform_int_distribution<int> byte(0, 255);
    Bytes stream(kStreamSize);
    for (auto& b : stream)
        b = static_cast<std::uint8_t>(byte(random));
    return stream;
}

void decode_stream(benchmark::State& state, const Bytes& stream)
{
    const auto chunk = static_cast<std::size_t>(state.range(0));
    // One decoder lives across all chunks and iterations, so a frame cut at a chunk boundary, or
    // at the stream's end, is finished by the next call.
    qel::FrameDecoder decoder;
    std::size_t frames = 0;
    for (auto _ : state) {
        for (std::size_t at = 0; at < stream.size(); at += chunk) {
            // The last chunk is shorter when the chunk size does not divide the stream.
            const auto size = std::min(chunk, stream.size() - at);
            frames += decoder.decode(std::span(stream).subspan(at, size)).size();
        }
    }
    benchmark::DoNotOptimize(frames);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * stream.size()));
    // This count accumulates over every iteration, not one pass.
    state.counters["dropped"] = static_cast<double>(decoder.dropped());
}

void BM_DecodeValidFrames(benchmark::State& state)
{
    // Built once and shared by all three chunk sizes.
    static const Bytes stream = valid_frames();
    decode_stream(state, stream);
}

void BM_DecodeNoise(benchmark::State& state)
{
    static const Bytes stream = noise();
    decode_stream(state, stream);
}

BENCHMARK(BM_DecodeValidFrames)->Arg(1)->Arg(64)->Arg(4096);
BENCHMARK(BM_DecodeNoise)->Arg(1)->Arg(64)->Arg(4096);

} // namespace

BENCHMARK_MAIN();
