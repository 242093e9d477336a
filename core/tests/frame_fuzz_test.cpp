// Randomised streams for FrameDecoder, with fixed seeds so a failure repeats:
// pure noise, noise dense in sync bytes, and valid frames with bytes flipped,
// dropped, inserted or cut. Each stream is fed in random chunks and checked
// against the same stream fed in one call: the frames and the dropped count
// must not depend on how the bytes were cut, and between calls no more than
// one incomplete frame may stay buffered.
#include "frame/frame.h"

#include <cstdint>
#include <gtest/gtest.h>
#include <random>
#include <vector>

namespace qel {
namespace {

using Bytes = std::vector<std::uint8_t>;

constexpr std::size_t kMaxBufferedBetweenCalls = kFrameMaxSize - 1;

class StreamMaker {
public:
    explicit StreamMaker(std::uint32_t seed) : m_random(seed) {}

    std::size_t below(std::size_t bound)
    {
        return std::uniform_int_distribution<std::size_t>(0, bound - 1)(m_random);
    }
    std::uint8_t byte() { return static_cast<std::uint8_t>(below(256)); }

    Bytes noise(std::size_t size, std::size_t sync_in)
    {
        Bytes bytes(size);
        for (auto& b : bytes)
            b = below(sync_in) == 0 ? kFrameSync : byte();
        return bytes;
    }

    // A valid frame from source 0 (never refused), with a random payload.
    Bytes frame()
    {
        Bytes payload(below(2) == 0 ? below(8) : below(kFrameMaxPayload + 1));
        for (auto& b : payload)
            b = byte();
        return Frame::encode(byte(), 0, byte(), payload);
    }

    void mutate(Bytes& bytes)
    {
        if (bytes.empty()) return;
        const std::size_t at = below(bytes.size());
        switch (below(4)) {
        case 0:
            bytes[at] ^= static_cast<std::uint8_t>(1u << below(8));
            break;
        case 1:
            bytes.erase(bytes.begin() + static_cast<std::ptrdiff_t>(at));
            break;
        case 2:
            bytes.insert(bytes.begin() + static_cast<std::ptrdiff_t>(at), byte());
            break;
        case 3:
            bytes.resize(at);
            break;
        }
    }

private:
    std::mt19937 m_random;
};

struct Decoded {
    std::vector<Frame> frames;
    std::uint64_t dropped = 0;
};

Decoded decode_whole(const Bytes& stream)
{
    FrameDecoder decoder;
    Decoded result{decoder.decode(stream), 0};
    result.dropped = decoder.dropped();
    return result;
}

// Feeds the stream in random chunks (empty ones too) and checks the buffer
// bound after every call.
Decoded decode_in_chunks(const Bytes& stream, StreamMaker& maker)
{
    FrameDecoder decoder;
    Decoded result;
    std::size_t at = 0;
    while (at < stream.size()) {
        const std::size_t size = std::min(stream.size() - at, maker.below(300));
        auto frames = decoder.decode(std::span(stream).subspan(at, size));
        result.frames.insert(result.frames.end(), frames.begin(), frames.end());
        EXPECT_LE(decoder.buffered(), kMaxBufferedBetweenCalls);
        at += size;
    }
    result.dropped = decoder.dropped();
    return result;
}

void expect_cut_independent(const Bytes& stream, StreamMaker& maker, std::uint32_t seed)
{
    const Decoded whole = decode_whole(stream);
    const Decoded chunked = decode_in_chunks(stream, maker);
    EXPECT_EQ(chunked.frames, whole.frames) << "seed " << seed;
    EXPECT_EQ(chunked.dropped, whole.dropped) << "seed " << seed;
}

TEST(FrameDecoderFuzz, NoiseOfEverySyncDensity)
{
    for (std::uint32_t seed = 1; seed <= 60; ++seed) {
        StreamMaker maker(seed);
        const std::size_t sync_in = std::size_t{1} << (seed % 9); // 1 in 1 to 1 in 256
        expect_cut_independent(maker.noise(4000, sync_in), maker, seed);
    }
}

TEST(FrameDecoderFuzz, ValidFramesAmongNoiseAreAllFound)
{
    for (std::uint32_t seed = 100; seed < 160; ++seed) {
        StreamMaker maker(seed);
        Bytes stream;
        std::size_t frames = 0;
        for (int i = 0; i < 30; ++i) {
            // Noise without sync bytes cannot hide a frame, so every frame
            // must come back.
            const Bytes gap = maker.noise(maker.below(20), 1'000'000);
            for (auto b : gap)
                stream.push_back(b == kFrameSync ? 0 : b);
            const Bytes frame = maker.frame();
            stream.insert(stream.end(), frame.begin(), frame.end());
            ++frames;
        }
        const Decoded whole = decode_whole(stream);
        EXPECT_EQ(whole.frames.size(), frames) << "seed " << seed;
        expect_cut_independent(stream, maker, seed);
    }
}

TEST(FrameDecoderFuzz, MutatedFrameStreams)
{
    for (std::uint32_t seed = 1000; seed < 1200; ++seed) {
        StreamMaker maker(seed);
        Bytes stream;
        for (int i = 0; i < 20; ++i) {
            Bytes frame = maker.frame();
            for (std::size_t m = maker.below(4); m > 0; --m)
                maker.mutate(frame);
            stream.insert(stream.end(), frame.begin(), frame.end());
            if (maker.below(3) == 0) {
                const Bytes noise = maker.noise(maker.below(40), 16);
                stream.insert(stream.end(), noise.begin(), noise.end());
            }
        }
        expect_cut_independent(stream, maker, seed);
    }
}

} // namespace
} // namespace qel
