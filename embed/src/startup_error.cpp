// Writing a start-up error on standard error.
#include "startup_error.h"

#include <cstdio>

namespace qel::embed {

void write_startup_error(const StartupError& error)
{
    // One buffer, one write: the lines of one error never interleave with
    // other output.
    std::string text = "Start-up error: " + error.message + "\n";
    for (const auto& check : error.checks)
        text += "  " + check + "\n";
    std::fwrite(text.data(), 1, text.size(), stderr);
    std::fflush(stderr);
}

} // namespace qel::embed
