// Diagnostic trace of serial traffic to standard error, switched on by the
// environment variable QEL_TRACE. Any thread may call every function here.
// There is no log file, no level and no buffering of its own.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace qel {

namespace trace_detail {

enum class TraceState : std::uint8_t { Unsettled, Off, On };

extern std::atomic<TraceState> g_state;

// Reads QEL_TRACE and the clock once per process; concurrent first callers
// wait for the one that does it.
bool settle();

} // namespace trace_detail

// True when the trace is on. The first call in the process settles the state
// for good; every later call is one atomic load, so a trace site that asks
// first costs nothing more while the trace is off.
inline bool trace_enabled()
{
    const auto state = trace_detail::g_state.load(std::memory_order_acquire);
    if (state != trace_detail::TraceState::Unsettled) [[likely]] {
        return state == trace_detail::TraceState::On;
    }
    return trace_detail::settle();
}

// Writes one stamped line to standard error when the trace is on. The line
// goes out whole in one write under standard error's stdio lock, so lines of
// different threads never mix. A closed standard error loses it silently.
void trace_line(std::string_view message);

// The bytes as two lower-case hex digits each, separated by single blanks.
std::string hex_dump(std::span<const std::uint8_t> bytes);

// Whether a value of QEL_TRACE switches the trace on; nullptr stands for an
// unset variable. Only unset, empty and exactly "0" leave it off.
bool trace_switch_on(const char* value);

// A whole trace line, newline included, for a time elapsed since the trace
// started: "qel", the seconds right-aligned in four places, ".", the
// milliseconds in three digits (cut, not rounded), a blank and the message.
std::string format_trace_line(std::chrono::steady_clock::duration elapsed,
                              std::string_view message);

} // namespace qel
