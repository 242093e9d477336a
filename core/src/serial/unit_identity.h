// Recognises a unit among listed ports by its USB identity. Pure; any thread.
// It does not list or open ports.
#pragma once

#include "serial/port_listing.h"

#include <cstdint>
#include <string_view>

namespace qel {

inline constexpr std::uint16_t kUnitVendorId = 0x2E8A;
inline constexpr std::uint16_t kUnitProductId = 0x000A;
inline constexpr std::string_view kUnitManufacturer = "Quorel";
inline constexpr std::string_view kUnitProduct = "QEL";

// A USB port with the unit's ids, manufacturer and product texts (those two
// compared without regard to ASCII letter case). Whether it has a serial
// number, which a unit needs to be opened, is not part of this test.
bool matches_unit_identity(const ListedPort& port);

} // namespace qel
