// The unit identity over listed ports: one sane unit port, each case changes
// one field.
#include "serial/unit_identity.h"

#include <functional>
#include <gtest/gtest.h>
#include <string>

namespace qel {
namespace {

ListedPort sane_unit()
{
    return ListedPort{.path = "/dev/ttyACM0",
                      .kind = PortKind::Usb,
                      .vendor_id = 0x2E8A,
                      .product_id = 0x000A,
                      .serial_number = "E6614C311B7A8B2A",
                      .manufacturer = "Quorel",
                      .product = "QEL"};
}

TEST(UnitIdentity, RecognisesTheUnitWhateverTheAsciiCaseOfItsTexts)
{
    const struct {
        const char* name;
        std::function<void(ListedPort&)> change;
    } cases[] = {
        {"as listed", [](ListedPort&) {}},
        {"upper case", [](ListedPort& p) { p.manufacturer = "QUOREL"; }},
        {"lower case", [](ListedPort& p) { p.manufacturer = "quorel", p.product = "qel"; }},
        // The serial number is not part of the identity; the scan skips a
        // unit without one separately.
        {"no serial number", [](ListedPort& p) { p.serial_number.reset(); }},
    };
    for (const auto& c : cases) {
        ListedPort port = sane_unit();
        c.change(port);
        EXPECT_TRUE(matches_unit_identity(port)) << c.name;
    }
}

TEST(UnitIdentity, RefusesEveryOtherPort)
{
    const struct {
        const char* name;
        std::function<void(ListedPort&)> change;
    } cases[] = {
        {"maker and a blank", [](ListedPort& p) { p.manufacturer = "Quorel "; }},
        {"maker and more words", [](ListedPort& p) { p.manufacturer = "Quorel Audio Ltd"; }},
        {"no manufacturer", [](ListedPort& p) { p.manufacturer.reset(); }},
        {"no product", [](ListedPort& p) { p.product.reset(); }},
        {"longer product", [](ListedPort& p) { p.product = "QEL2"; }},
        {"shorter product", [](ListedPort& p) { p.product = "QE"; }},
        {"empty manufacturer", [](ListedPort& p) { p.manufacturer = ""; }},
        // Only A to Z fold: a byte that is a letter elsewhere does not.
        {"non-ASCII letter", [](ListedPort& p) { p.manufacturer = "Quor\xc3\xa9l"; }},
        {"another vendor", [](ListedPort& p) { p.vendor_id = 0x2E8B; }},
        {"another product id", [](ListedPort& p) { p.product_id = 0x0005; }},
        {"not USB", [](ListedPort& p) { p.kind = PortKind::Pci; }},
    };
    for (const auto& c : cases) {
        ListedPort port = sane_unit();
        c.change(port);
        EXPECT_FALSE(matches_unit_identity(port)) << c.name;
    }
}

} // namespace
} // namespace qel
