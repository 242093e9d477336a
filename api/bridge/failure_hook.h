// The failure hook: records a backtrace of the throwing thread at every throw
// in the engine, once init_app has installed it and backtraces are on, so
// that the failure guard can add it to a panic reply. Any thread; each thread
// sees only its own record.
#pragma once

#include <optional>
#include <string>
#include <typeinfo>

namespace qel::bridge {

// The engine's own switch for backtraces in failure reports.
inline constexpr const char* kBacktraceVariable = "QEL_BACKTRACE";

// Whether failure reports carry backtraces: yes, unless QEL_BACKTRACE was set
// to an empty text or "0". Read from the environment once, when the library
// is loaded, and never written: setting the environment while other threads
// may read it is not safe, and the engine has no need to.
bool backtraces_wanted();

// Installs the hook (again: a second installation only keeps it installed)
// and settles whether it records backtraces.
void install_failure_hook(bool record_backtraces);

// Records the calling thread's stack for an exception of this type that is
// about to be thrown, when recording is on. Called by the library's
// __cxa_throw wrapper (throw_wrapper.cpp) and by nothing else.
void record_throw(const std::type_info* exception_type);

// Forgets the calling thread's record, so that a failure that the hook could
// not see does not get the backtrace of an older one.
void clear_recorded_backtrace();

// The calling thread's last recorded backtrace as text, one frame a line,
// when it belongs to an exception of this type; empty otherwise.
std::optional<std::string> take_recorded_backtrace(const std::type_info* exception_type);

} // namespace qel::bridge
