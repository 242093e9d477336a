// The port scan: one pass over the listed serial ports, and Manager::scan_loop
// that repeats it once a second on "qel-scan". It opens ports and reports
// failures to open; the device workers it starts own the ports from then on.
#include "manager/port_scan.h"

#include "serial/serial_port.h"
#include "serial/unit_identity.h"
#include "trace/trace.h"

#include <algorithm>
#include <exception>
#include <thread>

namespace qel {

namespace {

std::expected<std::unique_ptr<Port>, std::string> open_serial_port(const std::string& path)
{
    auto opened = SerialPort::open(path);
    if (!opened) {
        return std::unexpected(opened.error().text());
    }
    return std::unique_ptr<Port>(std::move(*opened));
}

// Whether the units map already has a worker for this uuid, announced or not
// and whatever its port. Holds the units lock for the look-up only.
bool is_known(const Manager& manager, const std::string& uuid)
{
    return manager.units().with_locked([&](const UnitsMap& units) { return units.contains(uuid); });
}

void open_unit(const Manager& manager, const PortScanAccess& access, const ListedPort& port,
               const std::string& uuid, OpenProblemsMap& pass_problems)
{
    auto opened = access.open(port.path);
    if (!opened) {
        if (trace_enabled()) {
            trace_line(uuid + " could not open " + port.path + ": " + opened.error());
        }
        pass_problems.insert_or_assign(port.path, std::move(opened.error()));
        return;
    }
    if (trace_enabled()) {
        // A matching port always has both texts.
        trace_line(uuid + " opened " + port.path + " (" + debug_some(port.manufacturer.value()) +
                   " " + debug_some(port.product.value()) + ")");
    }
    manager.spawn_worker(uuid, port.path, std::move(*opened));
}

// Replaces the reported failures with this pass's and tells the user, but
// only when they differ: a port that keeps failing the same way is reported
// once, and a start where nothing fails reports nothing.
void report_open_problems(const Manager& manager, OpenProblemsMap pass_problems)
{
    manager.open_problems().with_locked([&](OpenProblemsMap& reported) {
        if (reported == pass_problems) {
            return;
        }
        std::vector<std::string> lines;
        lines.reserve(pass_problems.size());
        for (const auto& [path, error] : pass_problems) {
            lines.push_back(path + ": " + error);
        }
        // Sorting the paths is not enough: a path that begins another one
        // ("/dev/x" and "/dev/x-1") sorts the other way round once ": "
        // follows it.
        std::ranges::sort(lines);
        reported = std::move(pass_problems);
        // Nobody listens any more once the event thread has ended; the new
        // map is kept all the same.
        (void)manager.events().send(EngineEvent{EngineEvent::OpenProblems{std::move(lines)}});
    });
}

void append_escaped(std::string& out, unsigned code)
{
    static constexpr char kDigits[] = "0123456789abcdef";
    out += "\\u{";
    bool started = false;
    for (int shift = 28; shift >= 0; shift -= 4) {
        const unsigned digit = (code >> shift) & 0xF;
        if (digit != 0 || started || shift == 0) {
            out += kDigits[digit];
            started = true;
        }
    }
    out += '}';
}

} // namespace

PortScanAccess system_port_scan_access()
{
    // The pass skips every port that is not a unit anyway; leaving them out
    // of the listing spares the udev look-ups and open tests they would cost.
    return PortScanAccess{.list = [] { return list_ports(PortSelection::Units); },
                          .open = open_serial_port};
}

void run_scan_pass(const Manager& manager, const PortScanAccess& access)
{
    auto listed = access.list();
    // A failed listing says nothing about the ports: what was reported stays
    // reported until a pass can see them again.
    if (!listed) {
        return;
    }
    OpenProblemsMap pass_problems;
    for (const ListedPort& port : *listed) {
        if (!matches_unit_identity(port) || !port.serial_number) {
            continue;
        }
        const std::string& uuid = *port.serial_number;
        // Only this thread adds units with real ports, so the uuid cannot be
        // taken between this check and spawn_worker; of two ports with the
        // same serial number the second is skipped as known.
        if (is_known(manager, uuid)) {
            continue;
        }
        open_unit(manager, access, port, uuid, pass_problems);
    }
    report_open_problems(manager, std::move(pass_problems));
}

std::string debug_some(std::string_view text)
{
    std::string out = "Some(\"";
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto byte = static_cast<unsigned char>(text[i]);
        switch (byte) {
        case '\0':
            out += "\\0";
            continue;
        case '\t':
            out += "\\t";
            continue;
        case '\n':
            out += "\\n";
            continue;
        case '\r':
            out += "\\r";
            continue;
        case '"':
            out += "\\\"";
            continue;
        case '\\':
            out += "\\\\";
            continue;
        default:
            break;
        }
        if (byte < 0x20 || byte == 0x7F) {
            append_escaped(out, byte);
        } else if (byte == 0xC2 && i + 1 < text.size() &&
                   static_cast<unsigned char>(text[i + 1]) >= 0x80 &&
                   static_cast<unsigned char>(text[i + 1]) <= 0x9F) {
            // U+0080 to U+009F, the second block of control characters.
            append_escaped(out, static_cast<unsigned char>(text[i + 1]));
            ++i;
        } else {
            out += static_cast<char>(byte);
        }
    }
    out += "\")";
    return out;
}

void Manager::scan_loop() const
{
    const PortScanAccess access = system_port_scan_access();
    for (;;) {
        try {
            run_scan_pass(*this, access);
        } catch (const std::exception&) {
            // A device thread that cannot be started: the system is out of
            // threads, and the scan thread ends rather than open ports that
            // nobody would serve.
            return;
        }
        // sleep_for resumes after a signal, so the pause is always a second.
        std::this_thread::sleep_for(kScanInterval);
    }
}

} // namespace qel
