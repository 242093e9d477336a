// The JSON reader under the presets file: the grammar it holds a text to,
// the values it lets through for their reader to judge, the nesting cap and
// what is read through beyond it, the compact copy of a value, the same events and copies when the
// text comes in pieces (down to a byte at a time, so that every token is cut somewhere), and the
// decoding of strings that are not Unicode text.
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

// `levels` containers, objects and arrays by turns, around `inner`.
std::string nested(std::size_t levels, const std::string& inner)
{
    std::string open;
    std::string close;
    for (std::size_t level = 0; level < levels; ++level) {
        open += level % 2 == 0 ? "{\"k\": " : "[0, ";
        close.insert(0, level % 2 == 0 ? "}" : "]");
    }
    // The innermost container is an array, for `inner` to be its items.
    return open + "[" + inner + "]" + close;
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
        // Beyond the cap, read through as one value.
        std::string(65, '[') + std::string(65, ']'),
        nested(100, R"(1, "]", {}, [true])"),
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
        // The grammar holds beyond the cap too.
        nested(100, "1,"),
        std::string(70, '[') + "}" + std::string(69, ']'),
        std::string(70, '['),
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

    // Beyond the cap, where the bracket that does not match is.
    const std::string deep = "{\"a\": " + std::string(100, '[') + "}";
    JsonReader mismatched(deep);
    while (mismatched.next() != JsonReader::Event::Failed) {
    }
    EXPECT_EQ(mismatched.failure(), JsonReader::Failure::Syntax);
    EXPECT_EQ(mismatched.failureOffset(), deep.size() - 1);
}

// A value that opens deeper than the cap is one event, which a copy takes
// whole (compact), and the text goes on after it: the events stop at the
// cap however deep the text nests, and so does anything that recurses over
// them.
TEST(JsonReader, AValueBeyondTheCapIsOneEventAndTheTextReadsOn)
{
    const std::size_t levels = 100000;
    const std::string text = "{\"deep\": " + std::string(levels, '[') + " 1 , { } " +
                             std::string(levels, ']') + ", \"after\": true}";
    for (const std::size_t piece : {0u, 7u}) {
        SCOPED_TRACE(piece);
        JsonReader reader = piece == 0 ? JsonReader(text) : JsonReader(inPieces(text, piece));
        ASSERT_EQ(reader.next(), JsonReader::Event::BeginObject);
        ASSERT_EQ(reader.next(), JsonReader::Event::Key);
        std::size_t arrays = 0;
        JsonReader::Event event;
        while ((event = reader.next()) == JsonReader::Event::BeginArray)
            ++arrays;
        EXPECT_EQ(arrays, kMaxJsonNesting - 1);
        EXPECT_EQ(event, JsonReader::Event::TooDeep);
        EXPECT_EQ(reader.depth(), kMaxJsonNesting);
        while ((event = reader.next()) == JsonReader::Event::EndArray)
            --arrays;
        EXPECT_EQ(arrays, 0u);
        ASSERT_EQ(event, JsonReader::Event::Key);
        EXPECT_EQ(reader.token(), "after");
        EXPECT_EQ(reader.next(), JsonReader::Event::True);
        EXPECT_EQ(reader.next(), JsonReader::Event::EndObject);
        EXPECT_EQ(reader.next(), JsonReader::Event::End);

        JsonReader copying = piece == 0 ? JsonReader(text) : JsonReader(inPieces(text, piece));
        copying.next();
        copying.next();
        std::string compact;
        ASSERT_TRUE(copying.copyValue(compact));
        EXPECT_EQ(compact, std::string(levels, '[') + "1,{}" + std::string(levels, ']'));
    }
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
