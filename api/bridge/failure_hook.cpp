// The failure hook. Every throw compiled into the engine library goes through
// __wrap___cxa_throw (the library is linked with --wrap=__cxa_throw), which
// records the stack of the throwing thread before the exception unwinds it.
// Exceptions thrown inside the C++ run time itself are not seen.
#include "bridge/failure_hook.h"

#include <array>
#include <atomic>
#include <cstdlib>
#include <execinfo.h>

namespace qel::bridge {

namespace {

constexpr int kMaxFrames = 64;

std::atomic<bool> g_recording{false};

struct Record {
    std::array<void*, kMaxFrames> frames{};
    int depth = 0;
    const std::type_info* type = nullptr;
};

thread_local Record t_record;

} // namespace

void install_failure_hook(bool record_backtraces)
{
    g_recording.store(record_backtraces, std::memory_order_release);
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
    // not at every throw. Frame 0 is the hook itself.
    char** symbols = backtrace_symbols(t_record.frames.data(), t_record.depth);
    std::string text;
    for (int i = 1; i < t_record.depth; ++i) {
        text += "  " + std::to_string(i - 1) + ": ";
        text += symbols != nullptr ? symbols[i] : "?";
        text += '\n';
    }
    std::free(symbols);
    clear_recorded_backtrace();
    return text;
}

} // namespace qel::bridge

extern "C" {

[[noreturn]] void __real___cxa_throw(void* exception, std::type_info* type, void (*destroy)(void*));

[[noreturn]] void __wrap___cxa_throw(void* exception, std::type_info* type, void (*destroy)(void*))
{
    using namespace qel::bridge;
    if (g_recording.load(std::memory_order_acquire)) {
        t_record.depth = backtrace(t_record.frames.data(), kMaxFrames);
        t_record.type = type;
    }
    __real___cxa_throw(exception, type, destroy);
}

} // extern "C"
