// The failure hook's per-thread record of the last throw. The shared library's
// __cxa_throw wrapper (throw_wrapper.cpp) fills it before the exception
// unwinds the stack; the failure guard reads it. Costs one atomic load per
// throw while recording is off.
#include "bridge/failure_hook.h"

#include <array>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <execinfo.h>

namespace qel::bridge {

namespace {

constexpr int kMaxFrames = 64;
// record_throw and the __cxa_throw wrapper: frames of the hook itself, not
// of the failure.
constexpr int kHookFrames = 2;

std::atomic<bool> g_recording{false};

bool read_backtrace_switch()
{
    const char* value = std::getenv(kBacktraceVariable);
    return value == nullptr || (*value != '\0' && std::strcmp(value, "0") != 0);
}

// Initialised while the library is loaded, on the loading thread, before any
// thread of the engine exists.
const bool g_backtraces_wanted = read_backtrace_switch();

struct Record {
    std::array<void*, kMaxFrames> frames{};
    int depth = 0;
    const std::type_info* type = nullptr;
};

thread_local Record t_record;

} // namespace

bool backtraces_wanted()
{
    return g_backtraces_wanted;
}

void install_failure_hook(bool record_backtraces)
{
    g_recording.store(record_backtraces, std::memory_order_release);
}

void record_throw(const std::type_info* exception_type)
{
    if (!g_recording.load(std::memory_order_acquire)) return;
    t_record.depth = backtrace(t_record.frames.data(), kMaxFrames);
    t_record.type = exception_type;
}

void clear_recorded_backtrace()
{
    t_record.depth = 0;
    t_record.type = nullptr;
}

std::optional<std::string> take_recorded_backtrace(const std::type_info* exception_type)
{
    if (t_record.depth == 0 || exception_type == nullptr || t_record.type == nullptr ||
        *t_record.type != *exception_type) {
        clear_recorded_backtrace();
        return std::nullopt;
    }
    // Symbols are looked up only now, for the one failure that is reported,
    // not at every throw.
    char** symbols = backtrace_symbols(t_record.frames.data(), t_record.depth);
    std::string text;
    for (int i = kHookFrames; i < t_record.depth; ++i) {
        text += "  " + std::to_string(i - kHookFrames) + ": ";
        text += symbols != nullptr ? symbols[i] : "?";
        text += '\n';
    }
    std::free(symbols);
    clear_recorded_backtrace();
    return text;
}

} // namespace qel::bridge
