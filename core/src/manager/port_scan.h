// One pass of the port scan: list the serial ports, open every unit that the
// units map does not hold yet and hand it to Manager::spawn_worker, and report
// the ports that would not open when that set changes. Runs on "qel-scan"
// (Manager::scan_loop) and in tests; it does not sleep or loop by itself.
#pragma once

#include "device/port.h"
#include "manager/manager.h"
#include "serial/port_listing.h"

#include <chrono>
#include <expected>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace qel {

inline constexpr std::chrono::seconds kScanInterval{1};

// How a pass reaches the system. The real one lists through udev and opens
// serial ports; tests put in fixed listings and pseudo-terminals.
struct PortScanAccess {
    std::function<std::expected<std::vector<ListedPort>, ListingError>()> list;
    // The opened port, or the one-line text of why it would not open.
    std::function<std::expected<std::unique_ptr<Port>, std::string>(const std::string& path)> open;
};

PortScanAccess system_port_scan_access();

// One pass. Any thread, but only one thread at a time per manager: the
// open-problems map is written by passes alone and they must not interleave.
// Throws what Manager::spawn_worker throws when a device thread cannot start.
void run_scan_pass(const Manager& manager, const PortScanAccess& access);

// The trace form of a text a unit reported: Some("...") with a double quote
// or backslash escaped and control characters written as escapes.
std::string debug_some(std::string_view text);

} // namespace qel
