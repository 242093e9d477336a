// The rules of a frequency as the user types it in the frequency dialog:
// what an edit may insert, how the text reads as kHz, what is wrong with it,
// and where the arrow keys step to. Any thread (pure functions).
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace qel::ui {

inline constexpr std::size_t kFrequencyInputMaxLength = 7;
// Units tune in steps of 5 kHz.
inline constexpr std::int64_t kFrequencyStepKhz = 5;

// What an edit inserts: only the digits and "." are kept, cut to `room`
// characters (what is left of the 7).
std::string filterFrequencyInput(std::string_view inserted, std::size_t room);

// One to three digits, optionally a point and up to three digits, read as
// MHz: "216" is 216000 kHz, "216.9" 216900, "216." 216000. Anything else
// has no value.
std::optional<std::int64_t> parseMhz(std::string_view text);

// What is wrong with the text against the range [low, high] (kHz), or none:
// no value first, then outside the range, then off the 5 kHz step. An
// empty range (low above high) refuses every value.
std::optional<std::string> frequencyError(std::string_view text, std::int64_t low,
                                          std::int64_t high);

enum class Step { Up, Down };

// Where Up or Down leads from the text: its value, or `start` when it has
// none, rounded down to the step, one step on, kept inside [low, high].
// None when the range is empty: there is nowhere to go, and the text stays.
std::optional<std::int64_t> steppedFrequency(std::string_view text, std::int64_t start,
                                             std::int64_t low, std::int64_t high, Step step);

} // namespace qel::ui
