// The body of init_app, the bridge's one-time set-up in the engine: install
// the failure hook, recording backtraces unless the environment said no.
// Runs on a pool thread; a second call simply repeats it. The switch itself
// is read once, when the library is loaded.
#include "bridge/failure_hook.h"
#include "qel/calls.h"

namespace qel::api {

void init_app()
{
    bridge::install_failure_hook(bridge::backtraces_wanted());
}

} // namespace qel::api
