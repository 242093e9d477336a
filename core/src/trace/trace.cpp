// Diagnostic trace: settling the switch once per process, stamping lines and
// writing them to standard error. Any engine thread calls it; it keeps no
// file and reports nothing about its own failures.
#include "trace/trace.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <unistd.h>

namespace qel {
namespace trace_detail {

std::atomic<TraceState> g_state{TraceState::Unsettled};

namespace {

// Written once inside settle()'s call_once, before g_state is published with
// release order; read only after an acquire load has seen TraceState::On.
std::chrono::steady_clock::time_point g_start;
std::once_flag g_settle_once;

} // namespace

bool settle()
{
    std::call_once(g_settle_once, [] {
        const bool on = trace_switch_on(std::getenv("QEL_TRACE"));
        if (on) g_start = std::chrono::steady_clock::now();
        g_state.store(on ? TraceState::On : TraceState::Off, std::memory_order_release);
    });
    return g_state.load(std::memory_order_acquire) == TraceState::On;
}

} // namespace trace_detail

namespace {

// Writes all of the text to standard error. EINTR and short writes are
// retried; any other failure drops the rest of the line.
void write_stderr(std::string_view text)
{
    while (!text.empty()) {
        const ssize_t written = ::write(STDERR_FILENO, text.data(), text.size());
        if (written < 0) {
            if (errno == EINTR) continue;
            return;
        }
        text.remove_prefix(static_cast<std::size_t>(written));
    }
}

} // namespace

bool trace_switch_on(const char* value)
{
    if (value == nullptr) return false;
    const std::string_view text(value);
    return !text.empty() && text != "0";
}

std::string format_trace_line(std::chrono::steady_clock::duration elapsed, std::string_view message)
{
    // duration_cast cuts towards zero, which is what the stamp needs:
    // 59.9999 s shows as 59.999.
    const auto total_ms = std::max<std::int64_t>(
        0, std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count());
    const std::string seconds = std::to_string(total_ms / 1000);
    const auto millis = static_cast<int>(total_ms % 1000);

    std::string line = "qel ";
    if (seconds.size() < 4) line.append(4 - seconds.size(), ' ');
    line += seconds;
    line += '.';
    line += static_cast<char>('0' + millis / 100);
    line += static_cast<char>('0' + millis / 10 % 10);
    line += static_cast<char>('0' + millis % 10);
    line += ' ';
    line += message;
    line += '\n';
    return line;
}

void trace_line(std::string_view message)
{
    if (!trace_enabled()) return;
    const std::string line =
        format_trace_line(std::chrono::steady_clock::now() - trace_detail::g_start, message);
    // Standard error's own stdio lock, not a private mutex: it also keeps the
    // line whole against anything else in the process that writes there
    // through stdio, such as a failure report of the call bridge.
    ::flockfile(stderr);
    write_stderr(line);
    ::funlockfile(stderr);
}

std::string hex_dump(std::span<const std::uint8_t> bytes)
{
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string text;
    if (bytes.empty()) return text;
    text.reserve(bytes.size() * 3 - 1);
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (i != 0) text += ' ';
        text += kDigits[bytes[i] >> 4];
        text += kDigits[bytes[i] & 0x0F];
    }
    return text;
}

} // namespace qel
