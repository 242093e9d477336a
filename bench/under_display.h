// Benchmarks that draw need an X server and an accessibility bus of their
// own, as the display tests have: such a program starts itself again under
// the display-test runner (tests/display/run_display.py), which sets
// QEL_DISPLAY_HARNESS for the program it runs. Main thread, before anything
// else runs.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <unistd.h>
#include <vector>

namespace qel::bench {

// Returns when this process already runs under the display runner;
// otherwise replaces it with the runner running this program with the same
// arguments, or ends it when the runner cannot start.
inline void runUnderDisplay(char** argv, const char* runner)
{
    if (std::getenv("QEL_DISPLAY_HARNESS") != nullptr) return;
    char self[4096];
    const ssize_t length = readlink("/proc/self/exe", self, sizeof self - 1);
    if (length <= 0) return;
    self[length] = '\0';
    std::vector<char*> command = {const_cast<char*>("/usr/bin/python3"), const_cast<char*>(runner),
                                  const_cast<char*>("--"), self};
    for (char** argument = argv + 1; *argument != nullptr; ++argument)
        command.push_back(*argument);
    command.push_back(nullptr);
    execv(command[0], command.data());
    std::fprintf(stderr, "%s: cannot start the display runner: ", argv[0]);
    std::perror(runner);
    std::exit(1);
}

} // namespace qel::bench
