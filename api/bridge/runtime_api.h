// The UI run time's table of native functions, handed over at bridge set-up.
// Any thread. The engine keeps it; it posts through the registered post
// function (posting.h), not through this table.
#pragma once

#include "qel_bridge.h"

#include <cstdint>

namespace qel::bridge {

enum class RuntimeApiResult : std::int32_t {
    Accepted = 0,
    Missing = 1,
    WrongMajorVersion = 2,
};

// Keeps a copy of a table of this engine's major version; refuses others.
RuntimeApiResult set_runtime_api(const QelRuntimeApi* api);

} // namespace qel::bridge
