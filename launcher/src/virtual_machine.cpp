// The virtual-machine test.
#include "virtual_machine.h"

#include <array>
#include <glib.h>
#include <optional>
#include <string_view>

namespace qel::launcher {

namespace {

// Words of the vendor and product texts of common virtual machines,
// searched as plain substrings of the lower-cased text.
constexpr std::array<std::string_view, 9> kVirtualMachineWords = {
    "virtualbox", "innotek", "vmware",    "qemu",           "kvm",
    "bochs",      "xen",     "parallels", "virtual machine"};

std::optional<std::string> read_whole_file(const std::string& path)
{
    gchar* contents = nullptr;
    gsize length = 0;
    if (!g_file_get_contents(path.c_str(), &contents, &length, nullptr)) return std::nullopt;
    std::string text(contents, length);
    g_free(contents);
    return text;
}

// A "flags" line of cpuinfo lists the processor's features; "hypervisor" is
// there when the kernel runs under one. Only whole words count: the
// regular expression's \b keeps "hypervisor" inside a longer word out.
bool flags_name_hypervisor(const std::string& cpuinfo)
{
    gchar** lines = g_strsplit(cpuinfo.c_str(), "\n", -1);
    bool found = false;
    for (gchar** line = lines; *line != nullptr && !found; ++line) {
        found = g_str_has_prefix(*line, "flags") &&
                g_regex_match_simple("\\bhypervisor\\b", *line, GRegexCompileFlags(0),
                                     GRegexMatchFlags(0));
    }
    g_strfreev(lines);
    return found;
}

bool names_virtual_machine(const std::string& text)
{
    gchar* lower = g_ascii_strdown(text.data(), static_cast<gssize>(text.size()));
    const std::string_view lowered(lower, text.size());
    bool found = false;
    for (std::string_view word : kVirtualMachineWords)
        found = found || lowered.find(word) != std::string_view::npos;
    g_free(lower);
    return found;
}

} // namespace

bool detect_virtual_machine(const VirtualMachineFiles& files)
{
    if (auto cpuinfo = read_whole_file(files.cpuinfo); cpuinfo && flags_name_hypervisor(*cpuinfo))
        return true;
    if (auto vendor = read_whole_file(files.sys_vendor); vendor && names_virtual_machine(*vendor))
        return true;
    if (auto product = read_whole_file(files.product_name);
        product && names_virtual_machine(*product))
        return true;
    return false;
}

} // namespace qel::launcher
