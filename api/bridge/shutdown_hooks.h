// Shutdown hooks handed to the UI's bridge instances. Any thread may make a
// hook; the UI run time runs each once at its shutdown. When the last one
// has run, posting becomes inert. Nothing else is torn down.
#pragma once

#include "qel_bridge.h"

namespace qel::bridge {

// Counts one more bridge instance and returns the hook that ends it.
QelShutdownHook new_shutdown_hook();

} // namespace qel::bridge
