// Randomised decoding of byte strings, some random and some mutated from a
// valid record. Whatever decodes must encode, print and decode again without
// a crash or an out-of-bounds read (the sanitizer builds watch for those),
// and must survive the round trip. Seeds are fixed so a failure repeats.
#include "settings/settings_json.h"

#include <cstdint>
#include <gtest/gtest.h>
#include <random>
#include <vector>

namespace qel {
namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes random_bytes(std::mt19937& rng, std::size_t length)
{
    std::uniform_int_distribution<int> byte(0, 255);
    Bytes bytes(length);
    for (auto& b : bytes)
        b = static_cast<std::uint8_t>(byte(rng));
    return bytes;
}

// A record that passes the decoder's checks, with random contents.
Bytes plausible_record(std::mt19937& rng)
{
    const std::size_t count = std::uniform_int_distribution<std::size_t>(0, 10)(rng);
    const std::size_t extra = std::uniform_int_distribution<std::size_t>(0, 9)(rng);
    Bytes bytes = random_bytes(rng, 64 + 8 * count + extra);
    bytes[0] = 0x44;
    bytes[1] = 0x33;
    bytes[2] = 0x22;
    bytes[3] = 0x11;
    bytes[46] = static_cast<std::uint8_t>(count);
    return bytes;
}

// Flips, overwrites, cuts or extends a few bytes.
void mutate(std::mt19937& rng, Bytes& bytes)
{
    const int edits = std::uniform_int_distribution<int>(1, 4)(rng);
    for (int i = 0; i < edits; ++i) {
        switch (std::uniform_int_distribution<int>(0, 3)(rng)) {
        case 0:
            if (!bytes.empty())
                bytes[rng() % bytes.size()] ^= static_cast<std::uint8_t>(1u << (rng() % 8));
            break;
        case 1:
            if (!bytes.empty()) bytes[rng() % bytes.size()] = static_cast<std::uint8_t>(rng());
            break;
        case 2:
            bytes.resize(rng() % (bytes.size() + 1));
            break;
        case 3:
            bytes.push_back(static_cast<std::uint8_t>(rng()));
            break;
        }
    }
}

void check_decoded_round_trip(const Bytes& bytes)
{
    const auto decoded = Settings::decode(bytes);
    if (!decoded) {
        EXPECT_FALSE(decoded.error().diagnostic().empty());
        return;
    }
    const Bytes written = decoded->encode();
    ASSERT_EQ(written.size(), 64 + 8 * decoded->channels.size());
    const auto again = Settings::decode(written);
    ASSERT_TRUE(again.has_value()) << again.error().diagnostic();
    // Names longer than 15 bytes are cut when written; everything else,
    // Unknown bytes included, comes back as it was decoded.
    Settings expected = *decoded;
    if (expected.unitName.size() > 15) expected.unitName = again->unitName;
    EXPECT_EQ(*again, expected);

    const std::string text = decoded->to_pretty_json();
    EXPECT_EQ(nlohmann::json::parse(text), decoded->to_json_value());
}

TEST(SettingsFuzz, RandomBytesNeverBreakDecoding)
{
    std::mt19937 rng(20240611);
    for (int i = 0; i < 2000; ++i) {
        const std::size_t length = std::uniform_int_distribution<std::size_t>(0, 160)(rng);
        check_decoded_round_trip(random_bytes(rng, length));
    }
}

TEST(SettingsFuzz, MutatedRecordsNeverBreakDecoding)
{
    std::mt19937 rng(7);
    int decoded = 0;
    for (int i = 0; i < 3000; ++i) {
        Bytes bytes = plausible_record(rng);
        if (i % 2 == 1) mutate(rng, bytes);
        decoded += Settings::decode(bytes).has_value() ? 1 : 0;
        check_decoded_round_trip(bytes);
    }
    // The generator must reach the decoder's success path, or the round trip
    // above checks nothing.
    EXPECT_GT(decoded, 1500);
}

} // namespace
} // namespace qel
