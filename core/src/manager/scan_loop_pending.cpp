// Stand-in for the port scan until manager/port_scan.cpp provides
// Manager::scan_loop; delete this file when that lands. Runs on "qel-scan"
// and finds nothing.
#include "manager/manager.h"

#include <chrono>
#include <thread>

namespace qel {

void Manager::scan_loop() const
{
    for (;;)
        std::this_thread::sleep_for(std::chrono::seconds(1));
}

} // namespace qel
