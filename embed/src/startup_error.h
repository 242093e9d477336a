// A start-up error: what went wrong and what the user should check. The view
// shows it as the error page and writes it on standard error, so that a
// program that cannot start never runs on invisibly. Main thread only.
#pragma once

#include <string>
#include <vector>

namespace qel::embed {

struct StartupError {
    std::string message;
    std::vector<std::string> checks; // may be empty
};

// Writes the error on standard error in one write: the message, then each
// check on a line of its own.
void write_startup_error(const StartupError& error);

} // namespace qel::embed
