// Reading QEL_SIMULATE once. Main thread only (getenv).
#include "engine/simulate_requested.h"

#include <cstdlib>
#include <cstring>

namespace qel::ui {

bool isSimulateRequest(const char* value)
{
    return value != nullptr && std::strcmp(value, "1") == 0;
}

bool simulateRequested()
{
    static const bool requested = isSimulateRequest(std::getenv("QEL_SIMULATE"));
    return requested;
}

} // namespace qel::ui
