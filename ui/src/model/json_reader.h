// JsonReader: reads JSON text one event at a time, in a single pass whose
// time grows with the text's length and nothing else. The text is a whole
// string, or comes from a source in pieces (a file): the reader then holds
// only a window of it, as long as the token it reads needs, so that a large
// file is read through memory that stays small (and in the processor's
// caches). The grammar is checked strictly (RFC 8259; a leading UTF-8 byte
// order mark is skipped).
//
// Events stop at a nesting cap, so that whatever is built from them can
// recurse once per level without exhausting the stack: a value that opens
// deeper is read through to its end as one TooDeep event, its grammar still
// checked (one bit per level says which bracket closes it). One such value
// costs only itself, like a value too large to represent, and the text
// around it reads on.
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
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace qel::ui {

// Far deeper than a presets file ever is (six levels): the containers open
// at once, at most, that events are given for.
inline constexpr std::size_t kMaxJsonNesting = 64;

// Where text comes from in pieces: each call puts at most `room` bytes at
// `into` and says how many; 0 at the end of the text.
using JsonSource = std::function<std::size_t(char* into, std::size_t room)>;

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
        // A value that opens more than kMaxJsonNesting levels deep, read to
        // its end (and copied, in copyValue); it has no token.
        TooDeep,
        End,   // the text ended after one whole value
        Failed // see failure() and failureOffset(); every later event too
    };

    enum class Failure { None, Syntax };

    explicit JsonReader(std::string_view text);
    explicit JsonReader(JsonSource source);

    JsonReader(const JsonReader&) = delete;
    JsonReader& operator=(const JsonReader&) = delete;

    Event next();

    // The text of the last Key or String event between its quotes, escapes
    // undone by nobody (see decodeJsonString); of a Number or a literal, the
    // token itself. Valid until the next event.
    std::string_view token() const { return {m_tokenStart, m_tokenLength}; }

    // Containers open after the last event.
    std::size_t depth() const { return m_inObject.size(); }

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
    Event readThroughTooDeep();
    Event fail(Failure failure);
    bool scanString();
    bool scanNumber();
    bool scanLiteral(std::string_view word);
    bool endToken(std::size_t length);
    void skipSpace();
    void skipSpaceRun();
    bool at(char c) const { return m_pos != m_end && *m_pos == c; }
    // Whether `count` bytes from the position on are in the window, after
    // reading more of the text when they are not.
    bool have(std::size_t count);
    bool refill();

    // The window: the whole text, or the part of the source's text still
    // needed and what was read after it.
    JsonSource m_source;
    std::string m_window;
    const char* m_begin = nullptr;
    const char* m_pos = nullptr;
    const char* m_end = nullptr;
    std::size_t m_dropped = 0; // bytes of the text before the window
    // Per open container, whether it is an object: a bit per level, so
    // that a deep value costs an eighth of its brackets.
    std::vector<bool> m_inObject;
    // Its last bit, read for every value: a bit of a vector<bool> costs
    // more to read than a bool.
    bool m_innermostIsObject = false;
    bool m_readingThrough = false; // inside readThroughTooDeep
    Expect m_expect = Expect::Value;
    const char* m_tokenStart = nullptr;
    std::size_t m_tokenLength = 0;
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
