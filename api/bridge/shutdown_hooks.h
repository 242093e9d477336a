// Shutdown hooks handed to the UI's bridge instances. Any thread may make a
// hook; the UI run time runs each once at its shutdown. The last one makes
// posting inert and returns only once no post is under way, so that the UI
// may tear down what its post function uses right after it. Nothing else is
// torn down.
#pragma once

#include "qel_bridge.h"

namespace qel::bridge {

// Counts one more bridge instance and returns the hook that ends it.
QelShutdownHook new_shutdown_hook();

} // namespace qel::bridge
