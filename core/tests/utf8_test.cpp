// Tests of the lossy UTF-8 conversion: well-formed text passes unchanged and
// each maximal ill-formed subsequence becomes exactly one U+FFFD.
#include "text/utf8.h"

#include <gtest/gtest.h>
#include <string>

namespace qel {
namespace {

TEST(Utf8Lossy, ReplacesEachMaximalIllFormedSubsequence)
{
    const std::string r = "\xEF\xBF\xBD";
    struct Case {
        const char* name;
        std::string bytes;
        std::string expected;
    };
    const Case cases[] = {
        {"empty", "", ""},
        {"ASCII with NUL", std::string("a\0b", 3), std::string("a\0b", 3)},
        {"valid 2, 3 and 4 bytes", "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x8E\xA4",
         "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x8E\xA4"},
        {"edges of the code space", "\xC2\x80\xED\x9F\xBF\xEE\x80\x80\xF4\x8F\xBF\xBF",
         "\xC2\x80\xED\x9F\xBF\xEE\x80\x80\xF4\x8F\xBF\xBF"},
        {"lone continuation",
         "a\x80"
         "b",
         "a" + r + "b"},
        {"two continuations", "\x80\xBF", r + r},
        {"bytes that never start a sequence", "\xC0\xC1\xF5\xFF", r + r + r + r},
        {"overlong two-byte", "\xC0\xAF", r + r},
        {"overlong three-byte", "\xE0\x80\x80", r + r + r},
        {"surrogate", "\xED\xA0\x80", r + r + r},
        {"above U+10FFFF", "\xF4\x90\x80\x80", r + r + r + r},
        {"truncated three-byte then ASCII",
         "\xE2\x82"
         "A",
         r + "A"},
        {"truncated four-byte at the end", "\xF0\x9F\x8E", r},
        {"truncated then a new lead", "\xE2\x82\xE2\x82\xAC", r + "\xE2\x82\xAC"},
        // The example of the substitution practice: a, then three subparts of
        // F1 80 80 E1 80 C2, b, one lone 80, c, 80 BF as two, d.
        {"standard example", "\x61\xF1\x80\x80\xE1\x80\xC2\x62\x80\x63\x80\xBF\x64",
         "a" + r + r + r + "b" + r + "c" + r + r + "d"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(utf8_lossy(c.bytes), c.expected) << c.name;
}

} // namespace
} // namespace qel
