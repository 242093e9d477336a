// The frequency as the user reads and types it: formatMhz, and the frequency
// dialog's rules (what an edit keeps, how the text reads as kHz, which
// message it gets, where Up and Down lead). Pure functions: tables of cases.
#include "views/format_mhz.h"
#include "views/frequency_rules.h"

#include <gtest/gtest.h>

namespace qel::ui {
namespace {

// The factory range of the units.
constexpr std::int64_t kLow = 192000;
constexpr std::int64_t kHigh = 229975;

TEST(FormatMhz, WritesThreeDecimalsZeroFilled)
{
    const struct {
        std::int64_t khz;
        const char* text;
    } cases[] = {
        {216025, "216.025"},
        {192000, "192.000"},
        {50005, "50.005"},
        {0, "0.000"},
        {7, "0.007"},
        {999999, "999.999"},
        {1234567, "1234.567"},
        // Only a hand-edited preset brings a negative value.
        {-1500, "-1.500"},
        {-5, "-0.005"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(formatMhz(c.khz), c.text) << c.khz;
}

TEST(FrequencyInput, KeepsDigitsAndPointsUpToTheRoomLeft)
{
    const struct {
        const char* inserted;
        std::size_t room;
        const char* kept;
    } cases[] = {
        {"216.025", 7, "216.025"},  {"2a1b6.x0", 7, "216.0"}, // letters never appear
        {"216.0255", 7, "216.025"}, {"5", 0, ""},             // an eighth character
        {"-216,5 MHz", 7, "2165"},  {"\u00e9216", 7, "216"},  // multi-byte characters drop whole
    };
    for (const auto& c : cases)
        EXPECT_EQ(filterFrequencyInput(c.inserted, c.room), c.kept) << c.inserted;
}

TEST(FrequencyInput, ReadsOneToThreeDigitsAndAnOptionalFraction)
{
    const struct {
        const char* text;
        std::optional<std::int64_t> khz;
    } cases[] = {
        {"216", 216000},
        {"216.9", 216900},
        {"216.", 216000},
        {"216.025", 216025},
        {"216.02", 216020},
        {"5", 5000},
        {"0.005", 5},
        {"999.999", 999999},
        {"", std::nullopt},
        {"2160", std::nullopt},
        {".5", std::nullopt},
        {"216.0255", std::nullopt},
        {"216..0", std::nullopt},
        {"2.1.6", std::nullopt},
        {".", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(parseMhz(c.text), c.khz) << '"' << c.text << '"';
}

TEST(FrequencyInput, SaysWhatIsWrongNoValueThenRangeThenStep)
{
    const std::string enter = "Enter MHz, e.g. 216.025";
    const std::string between = "Must be between 192.000 and 229.975";
    const std::string step = "The last digit must be 0 or 5";
    const struct {
        const char* text;
        std::optional<std::string> error;
    } cases[] = {
        {"", enter},
        {"2160", enter},
        {".5", enter},
        {"216.021", step},
        {"300", between},
        {"191.999", between}, // out of range and off the step: the range first
        {"229.980", between},
        {"192", std::nullopt},
        {"229.975", std::nullopt},
        {"216.025", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(frequencyError(c.text, kLow, kHigh), c.error) << '"' << c.text << '"';
}

TEST(FrequencyInput, AnEmptyRangeRefusesEveryValue)
{
    // All units selected, with ranges that do not overlap.
    EXPECT_EQ(frequencyError("216.025", 217000, 215000), "Must be between 217.000 and 215.000");
    EXPECT_EQ(steppedFrequency("216.025", 216025, 217000, 215000, Step::Up), std::nullopt);
    EXPECT_EQ(steppedFrequency("216.025", 216025, 217000, 215000, Step::Down), std::nullopt);
}

TEST(FrequencyInput, StepsFiveKilohertzFromTheRoundedDownValueWithinTheRange)
{
    const struct {
        const char* text;
        Step step;
        std::int64_t next;
    } cases[] = {
        {"216.023", Step::Up, 216025},
        {"216.023", Step::Down, 216015},
        {"216.025", Step::Up, 216030},
        {"216.025", Step::Down, 216020},
        {"229.975", Step::Up, kHigh},  // stays at the high bound
        {"192.000", Step::Down, kLow}, // stays at the low bound
        {"300", Step::Down, kHigh},    // from outside, back inside
        {"100", Step::Up, kLow},
        {"2160", Step::Up, 210005}, // no value: from the starting frequency
        {"", Step::Down, 209995},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(steppedFrequency(c.text, 210000, kLow, kHigh, c.step), c.next)
            << '"' << c.text << '"' << (c.step == Step::Up ? " up" : " down");
    }
}

} // namespace
} // namespace qel::ui
