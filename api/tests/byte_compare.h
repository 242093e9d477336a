// Byte comparison for tests: on a difference it names the first differing
// offset and shows both sides in hex, so a layout fault is found at a glance.
#pragma once

#include <cstdint>
#include <cstdio>
#include <gtest/gtest.h>
#include <span>
#include <string>
#include <vector>

namespace qel::test {

inline std::string hex(std::span<const std::uint8_t> bytes)
{
    std::string text;
    for (const auto byte : bytes) {
        char digits[4];
        std::snprintf(digits, sizeof digits, "%02X ", byte);
        text += digits;
    }
    return text;
}

inline testing::AssertionResult same_bytes(std::span<const std::uint8_t> actual,
                                           std::span<const std::uint8_t> expected)
{
    const std::size_t common = std::min(actual.size(), expected.size());
    std::size_t offset = 0;
    while (offset < common && actual[offset] == expected[offset])
        ++offset;
    if (offset == common && actual.size() == expected.size()) return testing::AssertionSuccess();
    return testing::AssertionFailure()
           << "first difference at offset " << offset << "\n  actual:   " << hex(actual)
           << "\n  expected: " << hex(expected);
}

using Bytes = std::vector<std::uint8_t>;

} // namespace qel::test
