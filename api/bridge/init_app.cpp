// The body of init_app, the bridge's one-time set-up in the engine: switch
// backtraces on unless the environment decided already, and install the
// failure hook. Runs on a pool thread; a second call simply repeats it.
#include "bridge/failure_hook.h"
#include "qel/calls.h"

#include <cstdlib>
#include <cstring>
#include <mutex>

namespace qel::api {

void init_app()
{
    // getenv does not take the environment's lock that setenv takes, so two
    // init_app calls on two pool threads must not overlap.
    static std::mutex environment;
    const std::lock_guard lock(environment);
    // overwrite = 0: a value the user set (even "0" to keep reports short)
    // wins over this default.
    ::setenv(bridge::kBacktraceVariable, "1", 0);
    const char* value = std::getenv(bridge::kBacktraceVariable);
    const bool record = value != nullptr && *value != '\0' && std::strcmp(value, "0") != 0;
    bridge::install_failure_hook(record);
}

} // namespace qel::api
