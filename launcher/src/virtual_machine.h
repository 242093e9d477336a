// The virtual-machine test that picks the renderer when nothing else does:
// the processor's flags, then the firmware's vendor and product texts. Any
// thread; it only reads files.
#pragma once

#include <string>

namespace qel::launcher {

// The three files the test reads. Tests point them into a folder of their
// own.
struct VirtualMachineFiles {
    std::string cpuinfo = "/proc/cpuinfo";
    std::string sys_vendor = "/sys/class/dmi/id/sys_vendor";
    std::string product_name = "/sys/class/dmi/id/product_name";
};

// True when the first rule that hits says the machine is virtual: a "flags"
// line of cpuinfo naming hypervisor as a word, then a vendor, then a product
// text containing one of the known virtual machines' words. A file that
// cannot be read only moves the test on to the next rule.
[[nodiscard]] bool detect_virtual_machine(const VirtualMachineFiles& files = {});

} // namespace qel::launcher
