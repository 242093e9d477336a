// Any thread.
#include "views/developer_mode.h"

#include <cstdlib>
#include <cstring>

namespace qel::ui {

bool developerModeRequested()
{
    const char* value = std::getenv("QEL_DEVELOPER");
    // An unset variable gives null, which is checked first; "true" or "01" also leave developer
    // mode off.
    return value != nullptr && std::strcmp(value, "1") == 0;
}

} // namespace qel::ui
