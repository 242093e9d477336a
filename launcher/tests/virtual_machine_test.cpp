// The virtual-machine test over files in a folder of the test's own: one
// table of machines, each described by the contents of the three files (or
// their absence, or a folder in a file's place, which cannot be read).
#include "virtual_machine.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <glib.h>
#include <gtest/gtest.h>
#include <optional>
#include <string>

namespace {

namespace fs = std::filesystem;
using qel::launcher::detect_virtual_machine;
using qel::launcher::VirtualMachineFiles;

constexpr const char* kUnreadable = "\x01unreadable";

struct Machine {
    const char* name;
    std::optional<std::string> cpuinfo; // nullopt: no such file
    std::optional<std::string> sys_vendor;
    std::optional<std::string> product_name;
    bool is_virtual;
};

// Real hardware's cpuinfo has one block per processor like this one.
const std::string kCpuBlock = "processor\t: 0\nvendor_id\t: GenuineIntel\n"
                              "model name\t: Intel(R) Core(TM) i7-8565U CPU @ 1.80GHz\n";

std::string flags(const std::string& list)
{
    return kCpuBlock + "flags\t\t: " + list + "\nbugs\t\t: spectre_v1\n\n";
}

const Machine kMachines[] = {
    {"HypervisorAmongTheFlags", flags("fpu vme de pse hypervisor lahf_lm"), {}, {}, true},
    {"HypervisorLastFlag", flags("fpu vme hypervisor"), {}, {}, true},
    {"HypervisorOnTheSecondProcessor",
     flags("fpu vme") + "processor\t: 1\nflags\t\t: fpu hypervisor\n",
     {},
     {},
     true},
    {"LetterBeforeHypervisor", flags("fpu xhypervisor vme"), {}, {}, false},
    {"DigitAfterHypervisor", flags("fpu hypervisor2 vme"), {}, {}, false},
    {"UnderscoreAroundHypervisor", flags("fpu _hypervisor hypervisor_x"), {}, {}, false},
    {"HypervisorInCapitals", flags("fpu HYPERVISOR"), {}, {}, false},
    {"LineBeginningWithCapitalFlags", kCpuBlock + "Flags\t\t: fpu hypervisor\n", {}, {}, false},
    {"HypervisorOutsideAFlagsLine", kCpuBlock + "model name\t: hypervisor\n", {}, {}, false},
    {"RealHardware", flags("fpu vme sse2"), "Dell Inc.\n", "XPS 13 9310\n", false},
    {"VendorQemuInCapitals", flags("fpu"), "QEMU\n", "Standard PC (Q35 + ICH9, 2009)\n", true},
    {"VendorInnotek", flags("fpu"), "innotek GmbH\n", "VirtualBox\n", true},
    {"ProductVmware", flags("fpu"), "Acme\n", "VMware Virtual Platform\n", true},
    {"ProductVirtualMachine", flags("fpu"), "Microsoft Corporation\n", "Virtual Machine\n", true},
    {"ProductKvm", flags("fpu"), "Acme\n", "KVM\n", true},
    {"XenInsideALongerVendorName", flags("fpu"), "Foxen Computers\n", "Tower\n", true},
    {"UnreadableCpuinfoMovesOnToTheVendor", kUnreadable, "Bochs\n", {}, true},
    {"UnreadableVendorMovesOnToTheProduct", flags("fpu"), kUnreadable, "Parallels ARM\n", true},
    {"MissingCpuinfoAndVendor", {}, {}, "Standard PC\n", false},
    {"NoFileAtAll", {}, {}, {}, false},
    {"EveryFileUnreadable", kUnreadable, kUnreadable, kUnreadable, false},
    {"EmptyFiles", "", "", "", false},
};

class VirtualMachineTest : public testing::TestWithParam<Machine> {
protected:
    void SetUp() override
    {
        gchar* folder = g_dir_make_tmp("qel-vm-XXXXXX", nullptr);
        ASSERT_NE(folder, nullptr);
        m_folder = folder;
        g_free(folder);
    }

    void TearDown() override { fs::remove_all(m_folder); }

    // Lays out one file as the case says and returns its path.
    std::string lay_out(const char* name, const std::optional<std::string>& contents)
    {
        const fs::path path = m_folder / name;
        if (contents == kUnreadable)
            fs::create_directory(path); // reading a folder as a file fails, even as root
        else if (contents)
            std::ofstream(path, std::ios::binary) << *contents;
        return path.string();
    }

    fs::path m_folder;
};

TEST_P(VirtualMachineTest, Detects)
{
    const Machine& machine = GetParam();
    VirtualMachineFiles files;
    files.cpuinfo = lay_out("cpuinfo", machine.cpuinfo);
    files.sys_vendor = lay_out("sys_vendor", machine.sys_vendor);
    files.product_name = lay_out("product_name", machine.product_name);
    EXPECT_EQ(detect_virtual_machine(files), machine.is_virtual);
}

INSTANTIATE_TEST_SUITE_P(Machines, VirtualMachineTest, testing::ValuesIn(kMachines),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
