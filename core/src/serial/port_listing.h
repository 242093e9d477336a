// Lists the computer's serial ports from the udev device database, with the
// USB identity of each USB port. Called on the scan thread (and by tests and
// benchmarks); any thread may call it, each call uses its own udev context.
// It does not open ports for use; the unit identity itself is unit_identity.h.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qel {

enum class PortKind { Usb, Pci, Bluetooth, Unknown };

// One port of one listing.
struct ListedPort {
    std::string path; // the device node, such as /dev/ttyACM0
    PortKind kind = PortKind::Unknown;
    // USB ports only; zero and absent for other kinds.
    std::uint16_t vendor_id = 0;
    std::uint16_t product_id = 0;
    std::optional<std::string> serial_number;
    std::optional<std::string> manufacturer;
    std::optional<std::string> product;

    bool operator==(const ListedPort&) const = default;
};

// The udev database could not be enumerated; the caller tries again later.
enum class ListingError { NoEnumerator, NoSubsystemMatch, NoPropertyMatch, ScanFailed };

// Which of the listed ports a caller wants.
enum class PortSelection {
    All,
    // Only ports that are a unit with a serial number: exactly those of the
    // whole listing that the port scan would open, in the same order. A unit
    // names itself in its udev properties, so every other device is passed
    // over before the costly checks (parent look-ups, the serial8250 open
    // test), which keeps a pass that finds nothing new cheap.
    Units,
};

// Every tty device that has a device node with a UTF-8 path and a parent
// device (or is an rfcomm device), in the database's order. A serial8250 port
// is listed only when it can be opened right now, since that driver registers
// ports whether or not the hardware exists. A missing udev context gives an
// empty list.
[[nodiscard]] std::expected<std::vector<ListedPort>, ListingError>
list_ports(PortSelection selection = PortSelection::All);

// The value of an _ENC udev property: every \xNN escape becomes its byte.
// Anything else, a malformed escape too, is kept as it is.
std::string decode_udev_escapes(std::string_view encoded);

} // namespace qel
