// The JSON reader under the presets file: the grammar it holds a text to,
// the values it lets through for their reader to judge, the nesting cap,
// the compact copy of a value, the same events and copies when the text
// comes in pieces (down to a byte at a time, so that every token is cut
// somewhere), and the decoding of strings that are not Unicode text.
#include "model/json_reader.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace qel::ui {
namespace {

// A source that gives the text `piece` bytes at a time.
JsonSource inPieces(std::string text, std::size_t piece)
{
    return
        [text = std::move(text), piece, at = std::size_t{0}](char* into, std::size_t room) mutable {
            const std::size_t count = std::min({piece, room, text.size() - at});
            text.copy(into, count, at);
            at += count;
            return count;
        };
}

// Reads the text to its end; true when it is one JSON value. The same text
// read in pieces must come to the same answer.
bool readsWhole(std::string_view text)
{
    const auto readAll = [](JsonReader& reader) {
        for (;;) {
            switch (reader.next()) {
            case JsonReader::Event::End:
                return true;
            case JsonReader::Event::Failed:
                return false;
            default:
                break;
            }
        }
    };
    JsonReader whole(text);
    const bool answer = readAll(whole);
    for (const std::size_t piece : {1u, 3u}) {
        JsonReader pieces(inPieces(std::string(text), piece));
        EXPECT_EQ(readAll(pieces), answer) << "in pieces of " << piece << ": " << text;
        EXPECT_EQ(pieces.failureOffset(), whole.failureOffset()) << text;
    }
    return answer;
}

TEST(JsonReader, HoldsTextToTheGrammar)
{
    const std::vector<std::string> wellFormed = {
        "{}",
        " [ ] ",
        "0",
        "-0",
        "-12.5e+3",
        "1E-2",
        "true",
        "null",
        "\"\"",
        R"({"a": [1, {"b": false}], "c": "\" \\ \/ \b \f \n \r \t \u00e9 \ud83c\udfb5"})",
        "\xef\xbb\xbf{}",
        // Well-formed, though not representable: the value's reader decides.
        "1e400",
        R"("\ud800")",
        "\"\xff\"",
        std::string(64, '[') + std::string(64, ']'),
    };
    for (const std::string& text : wellFormed)
        EXPECT_TRUE(readsWhole(text)) << text;

    const std::vector<std::string> malformed = {
        "",
        "   ",
        "01",
        "1.",
        ".5",
        "-",
        "1e",
        "+1",
        "[1,]",
        "[,1]",
        "{,}",
        R"({"a"})",
        R"({"a" 1})",
        R"({"a":1,})",
        R"({"a":1 "b":2})",
        "[1 2]",
        "{1: 2}",
        R"("\x")",
        "\"\t\"",
        R"("\u12G4")",
        "\"open",
        "tru",
        "nul",
        "[]x",
        "{} {}",
        "[}",
        "{]",
        std::string(65, '[') + std::string(65, ']'),
    };
    for (const std::string& text : malformed)
        EXPECT_FALSE(readsWhole(text)) << text;
}

TEST(JsonReader, SaysWhereAndWhyItStopped)
{
    JsonReader broken(R"({"a": [1, 2,]})");
    while (broken.next() != JsonReader::Event::Failed) {
    }
    EXPECT_EQ(broken.failure(), JsonReader::Failure::Syntax);
    EXPECT_EQ(broken.failureOffset(), 12u);

    const std::string deep = "{\"a\": " + std::string(100, '[');
    JsonReader nested(deep);
    while (nested.next() != JsonReader::Event::Failed) {
    }
    EXPECT_EQ(nested.failure(), JsonReader::Failure::TooDeep);
    EXPECT_EQ(nested.failureOffset(), 6u + kMaxJsonNesting - 1);
}

// Skips one member, copies the next ("qel") and reads on after it.
void expectCopied(JsonReader& reader)
{
    ASSERT_EQ(reader.next(), JsonReader::Event::BeginObject);
    ASSERT_EQ(reader.next(), JsonReader::Event::Key);
    ASSERT_EQ(reader.next(), JsonReader::Event::BeginArray);
    ASSERT_TRUE(reader.skipValue());
    ASSERT_EQ(reader.next(), JsonReader::Event::Key);
    EXPECT_EQ(reader.token(), "qel");
    std::string compact = "kept:";
    ASSERT_TRUE(reader.copyValue(compact));
    EXPECT_EQ(compact, "kept:{\"a b\":[1e400,\"\\ud800  x\"],\"c\":{}}");
    EXPECT_EQ(reader.depth(), 1u);
    ASSERT_EQ(reader.next(), JsonReader::Event::Key);
    EXPECT_EQ(reader.token(), "after");
    EXPECT_EQ(reader.next(), JsonReader::Event::True);
    EXPECT_EQ(reader.next(), JsonReader::Event::EndObject);
    EXPECT_EQ(reader.next(), JsonReader::Event::End);
}

TEST(JsonReader, CopiesAValueWithoutTheSpaceBetweenItsTokens)
{
    const std::string text =
        "{\"skip\": [ 1 ], \"qel\" :\n  { \"a b\" : [ 1e400 , \"\\ud800  x\" ],\t\"c\": {} } , "
        "\"after\": true}";
    for (const std::size_t piece : {0u, 1u, 2u, 5u}) {
        SCOPED_TRACE(piece);
        JsonReader reader = piece == 0 ? JsonReader(text) : JsonReader(inPieces(text, piece));
        expectCopied(reader);
    }
}

TEST(JsonReader, DecodesStringsAndMarksWhatIsNotUnicodeText)
{
    struct Case {
        std::string token;
        std::string text;
        bool exact;
    };
    const Case cases[] = {
        {"plain", "plain", true},
        {R"(a\"b\\c\/d\b\f\n\r\t)", "a\"b\\c/d\b\f\n\r\t", true},
        {R"(caf\u00e9 \u20ac)", "caf\u00e9 \u20ac", true},
        {R"(\ud83c\udfb5)", "\U0001F3B5", true},
        {R"(A\u0000B)", std::string("A\0B", 3), true},
        {"caf\xc3\xa9", "caf\u00e9", true},
        {R"(x\ud800y)", "x\uFFFDy", false},
        {R"(\udc00)", "\uFFFD", false},
        {R"(\ud800\u0041)", "\uFFFDA", false},
        {"a\xff"
         "b",
         "a\uFFFDb", false},
        {"\xed\xa0\x80", "\uFFFD\uFFFD\uFFFD", false}, // a surrogate written as UTF-8
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.token);
        bool exact = true;
        EXPECT_EQ(decodeJsonString(c.token, exact), c.text);
        EXPECT_EQ(exact, c.exact);
    }
}

} // namespace
} // namespace qel::ui
