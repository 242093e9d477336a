// Lists serial ports through libudev: which tty devices count as ports, and
// the kind and USB identity of each from its udev properties. Any thread;
// every call makes and releases its own udev context. A listing of the units
// only leaves the others out as early as it can; it does not open them.
#include "serial/port_listing.h"

#include "serial/serial_port.h"
#include "serial/unit_identity.h"
#include "text/hex.h"
#include "text/utf8.h"

#include <algorithm>
#include <libudev.h>
#include <memory>

namespace qel {

namespace {

struct UdevDeleter {
    void operator()(udev* context) const { udev_unref(context); }
    void operator()(udev_enumerate* enumerate) const { udev_enumerate_unref(enumerate); }
    void operator()(udev_device* device) const { udev_device_unref(device); }
};
using UdevContext = std::unique_ptr<udev, UdevDeleter>;
using UdevEnumerate = std::unique_ptr<udev_enumerate, UdevDeleter>;
using UdevDevice = std::unique_ptr<udev_device, UdevDeleter>;

// How far up from a tty device its USB interface may sit: tty, then the
// serial driver's port device, then the interface.
constexpr int kUsbInterfaceSearchDepth = 3;

bool is_utf8(std::string_view text)
{
    return utf8_lossy(text) == text;
}

bool starts_with(const char* text, std::string_view prefix)
{
    return text != nullptr && std::string_view(text).starts_with(prefix);
}

// A property's value; a value that is not valid UTF-8 counts as absent, as
// nothing downstream could show or compare it.
std::optional<std::string> property(udev_device* device, const char* name)
{
    const char* value = udev_device_get_property_value(device, name);
    if (value == nullptr || !is_utf8(value)) {
        return std::nullopt;
    }
    return std::string(value);
}

// A 16-bit id written in hexadecimal, as udev writes vendor and model ids.
std::optional<std::uint16_t> parse_hex_id(std::string_view text)
{
    if (text.empty()) {
        return std::nullopt;
    }
    std::uint32_t value = 0;
    for (const char c : text) {
        const int digit = hex_digit_value(c);
        if (digit < 0) {
            return std::nullopt;
        }
        value = value * 16 + static_cast<std::uint32_t>(digit);
        if (value > 0xFFFF) {
            return std::nullopt;
        }
    }
    return static_cast<std::uint16_t>(value);
}

std::optional<std::uint16_t> hex_id_property(udev_device* device, const char* name)
{
    const auto value = property(device, name);
    return value ? parse_hex_id(*value) : std::nullopt;
}

// udev writes blanks of these texts as underscores in both the encoded and
// the plain property; the user should see blanks.
std::string blanks_for_underscores(std::string text)
{
    std::ranges::replace(text, '_', ' ');
    return text;
}

// A manufacturer or product text: the encoded property decoded, else the
// plain one, else (when given) the hardware database's text as it is.
std::optional<std::string> descriptive_text(udev_device* device, const char* encoded_name,
                                            const char* plain_name, const char* database_name)
{
    if (const auto encoded = property(device, encoded_name)) {
        const std::string decoded = decode_udev_escapes(*encoded);
        // An escape may stand for a byte that breaks UTF-8; the plain
        // property then still gives a usable text.
        if (is_utf8(decoded)) {
            return blanks_for_underscores(decoded);
        }
    }
    if (const auto plain = property(device, plain_name)) {
        return blanks_for_underscores(*plain);
    }
    if (database_name != nullptr) {
        return property(device, database_name);
    }
    return std::nullopt;
}

struct UsbPropertyNames {
    const char* vendor_id;
    const char* model_id;
    const char* serial;
    const char* vendor_encoded;
    const char* vendor;
    const char* vendor_database; // nullptr where udev has none
    const char* model_encoded;
    const char* model;
    const char* model_database;
};

constexpr UsbPropertyNames kUsbBusNames{"ID_VENDOR_ID",  "ID_MODEL_ID", "ID_SERIAL_SHORT",
                                        "ID_VENDOR_ENC", "ID_VENDOR",   "ID_VENDOR_FROM_DATABASE",
                                        "ID_MODEL_ENC",  "ID_MODEL",    "ID_MODEL_FROM_DATABASE"};
constexpr UsbPropertyNames kUsbBehindPciNames{
    "ID_USB_VENDOR_ID",  "ID_USB_MODEL_ID", "ID_USB_SERIAL_SHORT",
    "ID_USB_VENDOR_ENC", "ID_USB_VENDOR",   nullptr,
    "ID_USB_MODEL_ENC",  "ID_USB_MODEL",    nullptr};

// Fills the USB fields of port from the properties named; false when an id is
// missing or unreadable, and the port is then not listed.
bool read_usb_fields(udev_device* device, const UsbPropertyNames& names, ListedPort& port)
{
    const auto vendor_id = hex_id_property(device, names.vendor_id);
    const auto product_id = hex_id_property(device, names.model_id);
    if (!vendor_id || !product_id) {
        return false;
    }
    port.kind = PortKind::Usb;
    port.vendor_id = *vendor_id;
    port.product_id = *product_id;
    port.serial_number = property(device, names.serial);
    port.manufacturer =
        descriptive_text(device, names.vendor_encoded, names.vendor, names.vendor_database);
    port.product = descriptive_text(device, names.model_encoded, names.model, names.model_database);
    return true;
}

// The ids in a USB modalias, "usb:v2E8Ap000Ad...".
bool read_modalias_ids(std::string_view modalias, ListedPort& port)
{
    constexpr std::string_view kPrefix = "usb:v";
    if (modalias.size() < kPrefix.size() + 9 || modalias[kPrefix.size() + 4] != 'p') {
        return false;
    }
    const auto vendor_id = parse_hex_id(modalias.substr(kPrefix.size(), 4));
    const auto product_id = parse_hex_id(modalias.substr(kPrefix.size() + 5, 4));
    if (!vendor_id || !product_id) {
        return false;
    }
    port.kind = PortKind::Usb;
    port.vendor_id = *vendor_id;
    port.product_id = *product_id;
    return true;
}

// A device without ID_BUS: an rfcomm device is Bluetooth; one with a USB
// interface a few levels up is USB with the ids of its modalias only.
bool read_kind_without_bus(udev_device* device, ListedPort& port)
{
    if (starts_with(udev_device_get_sysname(device), "rfcomm")) {
        port.kind = PortKind::Bluetooth;
        return true;
    }
    udev_device* ancestor = udev_device_get_parent(device);
    for (int level = 1; ancestor != nullptr && level < kUsbInterfaceSearchDepth; ++level) {
        const char* type = udev_device_get_devtype(ancestor);
        if (type != nullptr && std::string_view(type) == "usb_interface") {
            break;
        }
        udev_device* next = udev_device_get_parent(ancestor);
        if (next == nullptr) {
            break;
        }
        ancestor = next;
    }
    if (ancestor != nullptr) {
        const auto modalias = property(ancestor, "MODALIAS");
        if (modalias && modalias->starts_with("usb:v")) {
            return read_modalias_ids(*modalias, port);
        }
    }
    port.kind = PortKind::Unknown;
    return true;
}

// The kind and USB fields; false when the device is not to be listed.
bool read_kind(udev_device* device, ListedPort& port)
{
    const auto bus = property(device, "ID_BUS");
    if (!bus) {
        return read_kind_without_bus(device, port);
    }
    if (*bus == "usb") {
        return read_usb_fields(device, kUsbBusNames, port);
    }
    if (*bus == "pci") {
        // A USB serial adapter seen through its PCI host still has USB ids.
        if (property(device, "ID_USB_VENDOR_ID") && property(device, "ID_USB_MODEL_ID")) {
            return read_usb_fields(device, kUsbBehindPciNames, port);
        }
        port.kind = PortKind::Pci;
        return true;
    }
    port.kind = PortKind::Unknown;
    return true;
}

// Whether the device is a port at all: it has a device node with a UTF-8
// path (given back) and a parent device or an rfcomm name, and a serial8250
// port also answers an open.
std::optional<std::string> port_path(udev_device* device)
{
    const char* node = udev_device_get_devnode(device);
    if (node == nullptr || !is_utf8(node)) {
        return std::nullopt;
    }
    // Virtual terminals and the like have no parent device; rfcomm devices
    // have none either and are still ports.
    udev_device* parent = udev_device_get_parent(device);
    if (parent == nullptr && !starts_with(udev_device_get_sysname(device), "rfcomm")) {
        return std::nullopt;
    }
    if (parent != nullptr) {
        const char* driver = udev_device_get_driver(parent);
        if (driver != nullptr && std::string_view(driver) == "serial8250" &&
            !SerialPort::can_open(node)) {
            return std::nullopt;
        }
    }
    return std::string(node);
}

// The kind and USB fields of a unit with a serial number; false for every
// other device. A unit's texts only ever come from ID_BUS properties, so a
// device without ID_BUS is ruled out before the parent walk that would give
// its kind.
bool read_unit_kind(udev_device* device, ListedPort& port)
{
    return property(device, "ID_BUS") && read_kind(device, port) && matches_unit_identity(port) &&
           port.serial_number.has_value();
}

std::optional<ListedPort> listed_port(udev_device* device, PortSelection selection)
{
    ListedPort port;
    // Properties cost next to nothing to read and rule out nearly every
    // device as a unit, so a listing of units checks them before the costly
    // port checks; a whole listing reads the kind last, as its walk up the
    // parents costs as much as those checks.
    if (selection == PortSelection::Units && !read_unit_kind(device, port)) {
        return std::nullopt;
    }
    auto path = port_path(device);
    if (!path) {
        return std::nullopt;
    }
    if (selection == PortSelection::All && !read_kind(device, port)) {
        return std::nullopt;
    }
    port.path = std::move(*path);
    return port;
}

} // namespace

std::string decode_udev_escapes(std::string_view encoded)
{
    std::string decoded;
    decoded.reserve(encoded.size());
    for (std::size_t i = 0; i < encoded.size(); ++i) {
        if (encoded[i] == '\\' && i + 3 < encoded.size() && encoded[i + 1] == 'x') {
            const int high = hex_digit_value(encoded[i + 2]);
            const int low = hex_digit_value(encoded[i + 3]);
            if (high >= 0 && low >= 0) {
                decoded.push_back(static_cast<char>(high * 16 + low));
                i += 3;
                continue;
            }
        }
        decoded.push_back(encoded[i]);
    }
    return decoded;
}

std::expected<std::vector<ListedPort>, ListingError> list_ports(PortSelection selection)
{
    std::vector<ListedPort> ports;
    UdevContext context(udev_new());
    if (!context) {
        return ports;
    }
    UdevEnumerate enumerate(udev_enumerate_new(context.get()));
    if (!enumerate) {
        return std::unexpected(ListingError::NoEnumerator);
    }
    if (udev_enumerate_add_match_subsystem(enumerate.get(), "tty") < 0) {
        return std::unexpected(ListingError::NoSubsystemMatch);
    }
    // A unit is a USB device seen on its own bus or through a PCI host.
    // Letting the enumeration drop every other device spares making a
    // device object for each of them, most of a quiet pass's cost; two
    // property matches on one name select either value.
    if (selection == PortSelection::Units &&
        (udev_enumerate_add_match_property(enumerate.get(), "ID_BUS", "usb") < 0 ||
         udev_enumerate_add_match_property(enumerate.get(), "ID_BUS", "pci") < 0)) {
        return std::unexpected(ListingError::NoPropertyMatch);
    }
    if (udev_enumerate_scan_devices(enumerate.get()) < 0) {
        return std::unexpected(ListingError::ScanFailed);
    }
    udev_list_entry* entry = nullptr;
    udev_list_entry_foreach(entry, udev_enumerate_get_list_entry(enumerate.get()))
    {
        // A device that vanished since the scan is simply not listed.
        UdevDevice device(
            udev_device_new_from_syspath(context.get(), udev_list_entry_get_name(entry)));
        if (!device) {
            continue;
        }
        if (auto port = listed_port(device.get(), selection)) {
            ports.push_back(std::move(*port));
        }
    }
    return ports;
}

} // namespace qel
