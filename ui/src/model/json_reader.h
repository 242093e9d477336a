// JsonReader: reads JSON text one event at a time, in a single pass whose
// time grows with the text's length and nothing else, holding no more than
// one byte per open container. The grammar is checked strictly (RFC 8259;
// a leading UTF-8 byte order mark is skipped), and nesting is capped, so
// that whatever is built from the events can recurse once per level without
// exhausting the stack.
//
// What a string or a number means is left to decodeJsonString and to the
// reader of the value: a string whose escapes or bytes are not Unicode text
// (a lone surrogate such as \ud800, bytes that are not UTF-8) and a number
// beyond what a double holds (1e400) are well-formed tokens here, so that one
// such value does not stop the reading of everything around it.
//
// Any thread; one reader is used by one thread at a time.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace qel::ui {

// Far deeper than a presets file ever is (six levels).
inline constexpr std::size_t kMaxJsonNesting = 64;

class JsonReader {
public:
    enum class Event {
        BeginObject,
        EndObject,
        BeginArray,
        EndArray,
        Key, // a member's name; the reader then stands at the member's value
        String,
        Number,
        True,
        False,
        Null,
        End,   // the text ended after one whole value
        Failed // see failure() and failureOffset(); every later event too
    };

    enum class Failure { None, Syntax, TooDeep };

    explicit JsonReader(std::string_view text);

    Event next();

    // The text of the last Key or String event between its quotes, escapes
    // undone by nobody (see decodeJsonString); of a Number or a literal, the
    // token itself.
    std::string_view token() const { return m_token; }

    // Containers open after the last event.
    std::size_t depth() const { return m_open.size(); }

    // After a BeginObject or BeginArray: reads on through the matching end.
    // After any other value: nothing. False when the text fails meanwhile.
    bool skipValue();

    // Right after a Key event: reads the member's value and appends it to
    // `compact` without the white space between its tokens (everything else
    // as written). False when the text fails meanwhile.
    bool copyValue(std::string& compact);

    Failure failure() const { return m_failure; }
    // Where the text stopped being JSON, as a byte offset.
    std::size_t failureOffset() const { return m_failureOffset; }

private:
    enum class Expect { Value, ValueOrEnd, KeyOrEnd, Separator };

    Event readValue();
    Event readKey();
    Event close(char bracket);
    Event open(char bracket, Event event);
    Event fail(Failure failure);
    bool scanString();
    bool scanNumber();
    bool scanLiteral(std::string_view word);
    void skipSpace();
    void skipSpaceRun();
    bool at(char c) const { return m_pos != m_end && *m_pos == c; }

    const char* const m_begin;
    const char* m_pos;
    const char* const m_end;
    std::string m_open; // '{' or '[' per open container
    Expect m_expect = Expect::Value;
    std::string_view m_token;
    Failure m_failure = Failure::None;
    std::size_t m_failureOffset = 0;
    // While copyValue runs: where it copies to, and where the run of bytes
    // not yet copied begins.
    std::string* m_copy = nullptr;
    const char* m_runStart = nullptr;
};

// A string token's text (as token() gives it) as UTF-8 text. What is not
// Unicode text (a lone surrogate escape, bytes that are not UTF-8) becomes
// U+FFFD each, and `exact` turns false.
std::string decodeJsonString(std::string_view token, bool& exact);

} // namespace qel::ui
