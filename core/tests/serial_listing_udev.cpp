// Port listing on a faked udev tree. Runs under umockdev's preload library
// (see serial_listing_udev.cmake), which diverts /sys and /dev to the test
// bed that each test builds. One tree holds every case of a table, so that a
// single listing is checked against all of them.
#include "serial/port_listing.h"
#include "serial/unit_identity.h"
#include "serial_test_pty.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <gtest/gtest.h>
#include <optional>
#include <ostream>
#include <string>
#include <termios.h>
#include <umockdev.h>
#include <vector>

namespace qel {

// Readable failures: the fields, not the bytes of the record.
void PrintTo(const ListedPort& port, std::ostream* out)
{
    const auto text = [](const std::optional<std::string>& value) {
        return value ? "\"" + *value + "\"" : std::string("none");
    };
    *out << port.path << " kind " << static_cast<int>(port.kind) << " ids " << std::hex
         << port.vendor_id << ":" << port.product_id << std::dec << " serial "
         << text(port.serial_number) << " manufacturer " << text(port.manufacturer) << " product "
         << text(port.product);
}

namespace {

class FakedUdevTree : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (std::getenv("LD_PRELOAD") == nullptr ||
            std::string(std::getenv("LD_PRELOAD")).find("umockdev") == std::string::npos) {
            GTEST_SKIP() << "needs umockdev's preload library: run under umockdev-wrapper";
        }
        m_testbed = umockdev_testbed_new();
    }
    void TearDown() override
    {
        if (m_testbed != nullptr) g_object_unref(m_testbed);
    }

    // Adds devices written in umockdev's record format.
    void add(const std::string& record)
    {
        GError* error = nullptr;
        ASSERT_TRUE(umockdev_testbed_add_from_string(m_testbed, record.c_str(), &error))
            << (error != nullptr ? error->message : "");
    }

    // A tty device below its own USB interface, with the given properties
    // (record lines "E: NAME=value").
    void add_usb_tty(const std::string& name, const std::string& properties)
    {
        // umockdev links every USB device by its base name, so these are unique.
        const std::string interface = "/devices/usb-" + name + "/" + name + "-usb/" + name + ":1.0";
        add("P: " + interface + "\nE: SUBSYSTEM=usb\nE: DEVTYPE=usb_interface\n\n" +
            "P: " + interface + "/tty/" + name + "\nE: SUBSYSTEM=tty\nE: DEVNAME=/dev/" + name +
            "\n" + properties + "\n");
    }

    // Appends a property line with bytes the record format cannot carry.
    void append_raw_property(const std::string& device_path, const std::string& line)
    {
        gchar* root = umockdev_testbed_get_root_dir(m_testbed);
        const std::string path = std::string(root) + "/sys" + device_path + "/uevent";
        g_free(root);
        std::ofstream uevent(path, std::ios::app | std::ios::binary);
        uevent << line << "\n";
    }

    std::vector<ListedPort> listing()
    {
        auto ports = list_ports();
        EXPECT_TRUE(ports.has_value());
        return ports ? *ports : std::vector<ListedPort>{};
    }

    UMockdevTestbed* m_testbed = nullptr;
};

std::optional<ListedPort> find(const std::vector<ListedPort>& ports, const std::string& path)
{
    for (const ListedPort& port : ports) {
        if (port.path == path) return port;
    }
    return std::nullopt;
}

ListedPort usb(std::string path, std::uint16_t vendor, std::uint16_t product,
               std::optional<std::string> serial, std::optional<std::string> manufacturer,
               std::optional<std::string> model)
{
    return ListedPort{.path = std::move(path),
                      .kind = PortKind::Usb,
                      .vendor_id = vendor,
                      .product_id = product,
                      .serial_number = std::move(serial),
                      .manufacturer = std::move(manufacturer),
                      .product = std::move(model)};
}

ListedPort other(std::string path, PortKind kind)
{
    ListedPort port;
    port.path = std::move(path);
    port.kind = kind;
    return port;
}

const std::string kUnitIds = "E: ID_VENDOR_ID=2e8a\nE: ID_MODEL_ID=000a\n";

TEST_F(FakedUdevTree, KindAndUsbFieldsComeFromTheUdevProperties)
{
    const struct {
        std::string name;
        std::string properties;
        std::optional<ListedPort> expected; // nullopt: not listed
    } cases[] = {
        {"ttyACM0",
         "E: ID_BUS=usb\n" + kUnitIds +
             "E: ID_SERIAL_SHORT=E661\nE: ID_VENDOR_ENC=Quorel\nE: ID_MODEL_ENC=QEL\n",
         usb("/dev/ttyACM0", 0x2E8A, 0x000A, "E661", "Quorel", "QEL")},
        // Escapes decode, and underscores become blanks in the encoded
        // text, one that an escape made too.
        {"ttyACM1",
         "E: ID_BUS=usb\n" + kUnitIds +
             "E: ID_VENDOR_ENC=Big\\x20Maker_Co\nE: ID_VENDOR=Ignored\n"
             "E: ID_MODEL_ENC=Serial\\x5fPort\\x2\n",
         usb("/dev/ttyACM1", 0x2E8A, 0x000A, std::nullopt, "Big Maker Co", "Serial Port\\x2")},
        {"ttyACM2",
         "E: ID_BUS=usb\n" + kUnitIds +
             "E: ID_VENDOR=Plain_Maker\nE: ID_MODEL=Plain_Model\n"
             "E: ID_VENDOR_FROM_DATABASE=Ignored\n",
         usb("/dev/ttyACM2", 0x2E8A, 0x000A, std::nullopt, "Plain Maker", "Plain Model")},
        // The hardware database's texts are taken as they are.
        {"ttyACM3",
         "E: ID_BUS=usb\n" + kUnitIds +
             "E: ID_VENDOR_FROM_DATABASE=Data_Base Inc.\nE: ID_MODEL_FROM_DATABASE=Some_Model\n",
         usb("/dev/ttyACM3", 0x2E8A, 0x000A, std::nullopt, "Data_Base Inc.", "Some_Model")},
        {"ttyACM4", "E: ID_BUS=usb\nE: ID_VENDOR_ID=2e8a\n", std::nullopt},
        {"ttyACM5", "E: ID_BUS=usb\nE: ID_VENDOR_ID=xyz\nE: ID_MODEL_ID=000a\n", std::nullopt},
        {"ttyACM6", "E: ID_BUS=usb\nE: ID_VENDOR_ID=12345\nE: ID_MODEL_ID=000a\n", std::nullopt},
        // A USB adapter seen through its PCI host; there is no database
        // fallback for these texts.
        {"ttyS7",
         "E: ID_BUS=pci\nE: ID_USB_VENDOR_ID=2E8A\nE: ID_USB_MODEL_ID=000A\n"
         "E: ID_USB_SERIAL_SHORT=S7\nE: ID_USB_VENDOR_ENC=Quorel\nE: ID_USB_MODEL=Q_EL\n"
         "E: ID_USB_MODEL_FROM_DATABASE=Ignored\nE: ID_VENDOR_ID=1111\n",
         usb("/dev/ttyS7", 0x2E8A, 0x000A, "S7", "Quorel", "Q EL")},
        {"ttyS8", "E: ID_BUS=pci\nE: ID_USB_VENDOR_ID=2E8A\n", other("/dev/ttyS8", PortKind::Pci)},
        {"ttyS9", "E: ID_BUS=platform\n" + kUnitIds, other("/dev/ttyS9", PortKind::Unknown)},
        {"ttyACM10", "", other("/dev/ttyACM10", PortKind::Unknown)},
    };
    for (const auto& c : cases) {
        add_usb_tty(c.name, c.properties);
    }
    // Without ID_BUS, the modalias of the USB interface a few levels up gives
    // the ids and nothing else, so such a port never passes for a unit.
    add("P: /devices/modalias/1-2/1-2:1.0\nE: SUBSYSTEM=usb\nE: DEVTYPE=usb_interface\n"
        "E: MODALIAS=usb:v2E8Ap000Ad0100dc02dsc00dp00ic02isc02ip01in00\n\n"
        "P: /devices/modalias/1-2/1-2:1.0/ttyUSB0\nE: SUBSYSTEM=usb-serial\n\n"
        "P: /devices/modalias/1-2/1-2:1.0/ttyUSB0/tty/ttyUSB0\nE: SUBSYSTEM=tty\n"
        "E: DEVNAME=/dev/ttyUSB0\n\n");

    const auto ports = listing();
    for (const auto& c : cases) {
        EXPECT_EQ(find(ports, "/dev/" + c.name), c.expected) << c.name;
    }
    EXPECT_EQ(find(ports, "/dev/ttyUSB0"),
              usb("/dev/ttyUSB0", 0x2E8A, 0x000A, std::nullopt, std::nullopt, std::nullopt));
}

TEST_F(FakedUdevTree, WhichTtyDevicesAreListed)
{
    add("P: /devices/virtual/tty/rfcomm0\nE: SUBSYSTEM=tty\nE: DEVNAME=/dev/rfcomm0\n\n"
        "P: /devices/virtual/tty/tty5\nE: SUBSYSTEM=tty\nE: DEVNAME=/dev/tty5\n\n");
    add_usb_tty("ttyACM0", "E: ID_BUS=usb\n" + kUnitIds);
    // No device node.
    add("P: /devices/usb-nonode/nonode-usb/nonode:1.0\nE: SUBSYSTEM=usb\nE: "
        "DEVTYPE=usb_interface\n\n"
        "P: /devices/usb-nonode/nonode-usb/nonode:1.0/tty/ttyACM1\nE: SUBSYSTEM=tty\n\n");
    // Ports of the 8250 driver exist whether or not there is hardware behind
    // them: the one whose node opens is listed, the other is not.
    add("P: /devices/platform/serial8250\nE: SUBSYSTEM=platform\n"
        "L: driver=../../bus/platform/drivers/serial8250\n\n"
        "P: /devices/platform/serial8250/tty/ttyS0\nN: ttyS0\nE: SUBSYSTEM=tty\n"
        "E: DEVNAME=/dev/ttyS0\n\n"
        "P: /devices/platform/serial8250/tty/ttyS1\nE: SUBSYSTEM=tty\nE: DEVNAME=/dev/ttyS1\n\n");

    std::vector<std::string> paths;
    for (const ListedPort& port : listing()) {
        paths.push_back(port.path);
    }
    std::ranges::sort(paths);
    EXPECT_EQ(paths, (std::vector<std::string>{"/dev/rfcomm0", "/dev/ttyACM0", "/dev/ttyS0"}));
    const auto ports = listing();
    EXPECT_EQ(find(ports, "/dev/rfcomm0"), other("/dev/rfcomm0", PortKind::Bluetooth));
    EXPECT_EQ(find(ports, "/dev/ttyS0"), other("/dev/ttyS0", PortKind::Unknown));
}

TEST_F(FakedUdevTree, PropertiesThatAreNotUtf8CountAsAbsent)
{
    add_usb_tty("ttyACM0", "E: ID_BUS=usb\n" + kUnitIds + "E: ID_VENDOR=Fallback\n");
    append_raw_property("/devices/usb-ttyACM0/ttyACM0-usb/ttyACM0:1.0/tty/ttyACM0",
                        "ID_VENDOR_ENC=Bad\xff");
    append_raw_property("/devices/usb-ttyACM0/ttyACM0-usb/ttyACM0:1.0/tty/ttyACM0",
                        "ID_SERIAL_SHORT=\xc3");
    // An escape that decodes to a byte that breaks UTF-8 leaves the plain
    // property to give the text.
    add_usb_tty("ttyACM1",
                "E: ID_BUS=usb\n" + kUnitIds + "E: ID_MODEL_ENC=Bad\\xff\nE: ID_MODEL=Good\n");

    const auto ports = listing();
    EXPECT_EQ(find(ports, "/dev/ttyACM0"),
              usb("/dev/ttyACM0", 0x2E8A, 0x000A, std::nullopt, "Fallback", std::nullopt));
    EXPECT_EQ(find(ports, "/dev/ttyACM1"),
              usb("/dev/ttyACM1", 0x2E8A, 0x000A, std::nullopt, std::nullopt, "Good"));
}

TEST_F(FakedUdevTree, UnitsAreRecognisedThroughTheListing)
{
    const struct {
        std::string name;
        std::string properties;
        bool unit;
    } cases[] = {
        {"ttyACM0", kUnitIds + "E: ID_SERIAL_SHORT=A\nE: ID_VENDOR_ENC=QUOREL\nE: ID_MODEL=qel\n",
         true},
        {"ttyACM1", kUnitIds + "E: ID_SERIAL_SHORT=B\nE: ID_VENDOR=quorel\nE: ID_MODEL_ENC=QEL\n",
         true},
        // The maker's name followed by a blank, as udev writes it, or by
        // more words.
        {"ttyACM2",
         kUnitIds + "E: ID_SERIAL_SHORT=C\nE: ID_VENDOR_ENC=Quorel\\x20\nE: ID_MODEL_ENC=QEL\n",
         false},
        {"ttyACM3", kUnitIds + "E: ID_SERIAL_SHORT=D\nE: ID_VENDOR=Quorel_Audio\nE: ID_MODEL=QEL\n",
         false},
        {"ttyACM4", kUnitIds + "E: ID_SERIAL_SHORT=E\nE: ID_MODEL=QEL\n", false},
        {"ttyACM5", kUnitIds + "E: ID_SERIAL_SHORT=F\nE: ID_VENDOR=Quorel\nE: ID_MODEL=QEL2\n",
         false},
        {"ttyACM6",
         "E: ID_VENDOR_ID=2e8a\nE: ID_MODEL_ID=000b\nE: ID_SERIAL_SHORT=G\nE: ID_VENDOR=Quorel\n"
         "E: ID_MODEL=QEL\n",
         false},
    };
    for (const auto& c : cases) {
        add_usb_tty(c.name, "E: ID_BUS=usb\n" + c.properties);
    }

    const auto ports = listing();
    ASSERT_EQ(ports.size(), std::size(cases));
    for (const auto& c : cases) {
        const auto port = find(ports, "/dev/" + c.name);
        ASSERT_TRUE(port) << c.name;
        EXPECT_EQ(matches_unit_identity(*port), c.unit) << c.name;
    }
}

// The scan lists units only. Its listing must be exactly the units of the
// whole listing, with the same fields and in the same order, and must not
// open a serial8250 port that is no unit: that open test would disturb the
// port's line settings once a second for nothing.
TEST_F(FakedUdevTree, UnitListingIsTheWholeListingsUnitsWithoutOpeningOthers)
{
    add_usb_tty("ttyACM0", "E: ID_BUS=usb\n" + kUnitIds +
                               "E: ID_SERIAL_SHORT=A\nE: ID_VENDOR=Quorel\nE: ID_MODEL=QEL\n");
    // A unit without a serial number is never opened, so it is left out.
    add_usb_tty("ttyACM1", "E: ID_BUS=usb\n" + kUnitIds + "E: ID_VENDOR=Quorel\nE: ID_MODEL=QEL\n");
    add_usb_tty("ttyACM2", "E: ID_BUS=usb\nE: ID_VENDOR_ID=1a86\nE: ID_MODEL_ID=7523\n");
    add_usb_tty("ttyS7",
                "E: ID_BUS=pci\nE: ID_USB_VENDOR_ID=2E8A\nE: ID_USB_MODEL_ID=000A\n"
                "E: ID_USB_SERIAL_SHORT=S7\nE: ID_USB_VENDOR=QUOREL\nE: ID_USB_MODEL=qel\n");
    // A unit's identity on a device node that does not exist: not a port.
    add("P: /devices/usb-nonode/nonode-usb/nonode:1.0\nE: SUBSYSTEM=usb\n"
        "E: DEVTYPE=usb_interface\n\n"
        "P: /devices/usb-nonode/nonode-usb/nonode:1.0/tty/ttyACM9\nE: SUBSYSTEM=tty\n"
        "E: ID_BUS=usb\n" +
        kUnitIds + "E: ID_SERIAL_SHORT=N\nE: ID_VENDOR=Quorel\nE: ID_MODEL=QEL\n\n");
    // An 8250 port whose node is a real terminal in line-editing mode: an
    // open test switches it to raw mode.
    test_pty::PseudoTerminal serial8250;
    add("P: /devices/platform/serial8250\nE: SUBSYSTEM=platform\n"
        "L: driver=../../bus/platform/drivers/serial8250\n\n"
        "P: /devices/platform/serial8250/tty/ttyS0\nE: SUBSYSTEM=tty\nE: DEVNAME=" +
        serial8250.slave_path() + "\n\n");
    const auto line_editing = [&] {
        termios settings{};
        EXPECT_EQ(::tcgetattr(serial8250.master(), &settings), 0);
        return (settings.c_lflag & ICANON) != 0;
    };
    ASSERT_TRUE(line_editing());

    const auto units = list_ports(PortSelection::Units);
    ASSERT_TRUE(units.has_value());
    EXPECT_TRUE(line_editing()) << "the unit listing opened a port that is no unit";

    std::vector<ListedPort> expected;
    for (const ListedPort& port : listing()) {
        if (matches_unit_identity(port) && port.serial_number) expected.push_back(port);
    }
    EXPECT_FALSE(line_editing()) << "the whole listing no longer tests the 8250 port";
    EXPECT_EQ(*units, expected);
    std::vector<std::string> paths;
    for (const ListedPort& port : *units) {
        paths.push_back(port.path);
    }
    EXPECT_EQ(paths, (std::vector<std::string>{"/dev/ttyACM0", "/dev/ttyS7"}));
}

TEST(UdevEscapes, DecodeOnlyWellFormedEscapes)
{
    const struct {
        std::string_view encoded;
        std::string_view decoded;
    } cases[] = {
        {"plain", "plain"},     {"a\\x20b", "a b"},       {"\\x41\\x4a", "AJ"},
        {"end\\x2", "end\\x2"}, {"bad\\xzz", "bad\\xzz"}, {"\\y20", "\\y20"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(decode_udev_escapes(c.encoded), c.decoded) << c.encoded;
    }
}

} // namespace
} // namespace qel
