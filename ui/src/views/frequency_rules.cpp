// Any thread.
#include "views/frequency_rules.h"

#include "views/character_filter.h"
#include "views/format_mhz.h"

#include <algorithm>

namespace qel::ui {
namespace {

// The whole-MHz part and the kHz fraction each take at most three digits; that also keeps
// digitsValue far from overflow.
constexpr std::size_t kMaxMhzDigits = 3;
constexpr std::size_t kMaxKhzDigits = 3;

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

bool allDigits(std::string_view text)
{
    return std::all_of(text.begin(), text.end(), isDigit);
}

std::int64_t digitsValue(std::string_view digits)
{
    std::int64_t value = 0;
    for (const char c : digits)
        value = value * 10 + (c - '0');
    return value;
}

} // namespace

// The mapper returns the character to keep, or nullopt to drop it; keepCharacters also cuts the
// result to `room`.
std::string filterFrequencyInput(std::string_view inserted, std::size_t room)
{
    return keepCharacters(inserted, room, [](char c) -> std::optional<char> {
        if (isDigit(c) || c == '.') return c;
        return std::nullopt;
    });
}

std::optional<std::int64_t> parseMhz(std::string_view text)
{
    // Only the first point splits the text: in "1.2.3" the fraction is "2.3", which fails the
    // digit check.
    const std::size_t point = text.find('.');
    const std::string_view whole = text.substr(0, point);
    const std::string_view fraction =
        point == std::string_view::npos ? std::string_view{} : text.substr(point + 1);
    // An empty whole part refuses ".5" and the empty text.
    if (whole.empty() || whole.size() > kMaxMhzDigits || !allDigits(whole)) return std::nullopt;
    if (fraction.size() > kMaxKhzDigits || !allDigits(fraction)) return std::nullopt;
    // The fraction is filled on the right: ".9" is 900 kHz, "." is 0.
    std::int64_t khz = digitsValue(fraction);
    // "216.9": the fraction 9 is scaled to 90 and then to 900, giving 216 * 1000 + 900 = 216900.
    for (std::size_t filled = fraction.size(); filled < kMaxKhzDigits; ++filled)
        khz *= 10;
    return digitsValue(whole) * 1000 + khz;
}

std::optional<std::string> frequencyError(std::string_view text, std::int64_t low,
                                          std::int64_t high)
{
    const std::optional<std::int64_t> value = parseMhz(text);
    if (!value) return "Enter MHz, e.g. 216.025";
    // An empty range, where low is above high, fails this test for every value.
    if (*value < low || *value > high)
        return "Must be between " + formatMhz(low) + " and " + formatMhz(high);
    // 216027 % 5 is 2, so it is refused; 216025 passes.
    if (*value % kFrequencyStepKhz != 0) return "The last digit must be 0 or 5";
    return std::nullopt;
}

std::optional<std::int64_t> steppedFrequency(std::string_view text, std::int64_t start,
                                             std::int64_t low, std::int64_t high, Step step)
{
    // std::clamp needs low not above high, so an empty range returns before it is reached.
    if (low > high) return std::nullopt;
    const std::int64_t from = parseMhz(text).value_or(start);
    // Division truncates, which rounds down for the values parseMhz gives: 216027 becomes 216025,
    // then Up gives 216030 and Down gives 216020.
    const std::int64_t onStep = from / kFrequencyStepKhz * kFrequencyStepKhz;
    const std::int64_t next = onStep + (step == Step::Up ? kFrequencyStepKhz : -kFrequencyStepKhz);
    return std::clamp(next, low, high);
}

} // namespace qel::ui
