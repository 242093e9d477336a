// The unit identity test over one listed port. Pure; any thread.
#include "serial/unit_identity.h"

#include <algorithm>
#include <optional>
#include <string>

namespace qel {

namespace {

char ascii_lower(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// Letters A to Z fold to a to z; every other byte, UTF-8 included, must be
// equal as it is, and the lengths must agree.
bool equal_ignoring_ascii_case(const std::optional<std::string>& text, std::string_view expected)
{
    return text && std::ranges::equal(*text, expected, [](char a, char b) {
               return ascii_lower(a) == ascii_lower(b);
           });
}

} // namespace

bool matches_unit_identity(const ListedPort& port)
{
    return port.kind == PortKind::Usb && port.vendor_id == kUnitVendorId &&
           port.product_id == kUnitProductId &&
           equal_ignoring_ascii_case(port.manufacturer, kUnitManufacturer) &&
           equal_ignoring_ascii_case(port.product, kUnitProduct);
}

} // namespace qel
