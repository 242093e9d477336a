// Any thread.
#include "model/json_reader.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <glib.h>

namespace qel::ui {
namespace {

// Bytes that end the plain run of a string: its closing quote, an escape,
// and the control characters, which JSON does not allow unescaped.
constexpr std::array<bool, 256> kStringStops = [] {
    std::array<bool, 256> stops{};
    for (int byte = 0; byte < 0x20; ++byte)
        stops[byte] = true;
    stops['"'] = true;
    stops['\\'] = true;
    return stops;
}();

bool isSpace(char c)
{
    return c == ' ' || c == '\n' || c == '\r' || c == '\t';
}

// Eight bytes at a time where the order of bytes in a word allows it: a
// presets file is mostly runs of blanks and short strings, and a byte at a
// time would make reading them most of the work.
constexpr bool kWordsAtATime = std::endian::native == std::endian::little;
constexpr std::uint64_t kEachByte = 0x0101010101010101;
constexpr std::uint64_t kHighBits = 0x8080808080808080;

std::uint64_t wordAt(const char* at)
{
    std::uint64_t word = 0;
    std::memcpy(&word, at, sizeof word);
    return word;
}

// The high bit of each byte below `limit` (at most 0x80), exact up to the
// first such byte: a borrow may mark bytes after it, never before.
std::uint64_t bytesBelow(std::uint64_t word, unsigned limit)
{
    return (word - kEachByte * limit) & ~word & kHighBits;
}

std::uint64_t bytesEqual(std::uint64_t word, char c)
{
    return bytesBelow(word ^ (kEachByte * static_cast<unsigned char>(c)), 1);
}

// The first byte at or after `at` that is not a blank.
const char* pastBlanks(const char* at, const char* end)
{
    if constexpr (kWordsAtATime) {
        constexpr std::uint64_t kBlanks = kEachByte * ' ';
        while (end - at >= 8) {
            const std::uint64_t other = wordAt(at) ^ kBlanks;
            if (other != 0) return at + std::countr_zero(other) / 8;
            at += 8;
        }
    }
    while (at != end && *at == ' ')
        ++at;
    return at;
}

// The first byte at or after `at` that ends a string's plain run.
const char* toStringStop(const char* at, const char* end)
{
    if constexpr (kWordsAtATime) {
        while (end - at >= 8) {
            const std::uint64_t word = wordAt(at);
            const std::uint64_t stops =
                bytesEqual(word, '"') | bytesEqual(word, '\\') | bytesBelow(word, 0x20);
            if (stops != 0) return at + std::countr_zero(stops) / 8;
            at += 8;
        }
    }
    while (at != end && !kStringStops[static_cast<unsigned char>(*at)])
        ++at;
    return at;
}

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

int hexValue(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The four hex digits at `at` as a number; -1 when they are not four hex
// digits.
long hexQuad(std::string_view text, std::size_t at)
{
    if (text.size() < at + 4) return -1;
    long value = 0;
    for (std::size_t i = at; i < at + 4; ++i) {
        const int digit = hexValue(text[i]);
        if (digit < 0) return -1;
        value = value * 16 + digit;
    }
    return value;
}

constexpr const char* kReplacement = "\xef\xbf\xbd"; // U+FFFD

void appendCodePoint(std::string& out, gunichar code)
{
    char bytes[6];
    out.append(bytes, static_cast<std::size_t>(g_unichar_to_utf8(code, bytes)));
}

// Appends bytes that should be UTF-8, each invalid byte as U+FFFD.
void appendUtf8(std::string& out, std::string_view bytes, bool& exact)
{
    const char* rest = bytes.data();
    const char* const end = rest + bytes.size();
    const char* valid_end = nullptr;
    while (!g_utf8_validate(rest, end - rest, &valid_end)) {
        out.append(rest, static_cast<std::size_t>(valid_end - rest));
        out += kReplacement;
        exact = false;
        rest = valid_end + 1;
    }
    out.append(rest, static_cast<std::size_t>(end - rest));
}

bool isHighSurrogate(long code)
{
    return code >= 0xD800 && code <= 0xDBFF;
}

bool isLowSurrogate(long code)
{
    return code >= 0xDC00 && code <= 0xDFFF;
}

} // namespace

// A source's text is read in pieces of this size; the window grows beyond
// it only for a token (or a copied run) that is longer.
constexpr std::size_t kPiece = 1 << 20;

void JsonReader::skipSpace()
{
    // Most tokens follow one another directly: only a run of white space,
    // or the end of the window, costs more than this test.
    if (m_pos == m_end || isSpace(*m_pos)) skipSpaceRun();
}

void JsonReader::skipSpaceRun()
{
    // While a value is copied, the run before the white space goes to the
    // copy and the next run starts after it.
    if (m_copy != nullptr) m_copy->append(m_runStart, static_cast<std::size_t>(m_pos - m_runStart));
    for (;;) {
        while (m_pos != m_end && isSpace(*m_pos))
            m_pos = pastBlanks(m_pos + 1, m_end);
        m_runStart = m_pos;
        if (m_pos != m_end || !refill()) return;
    }
}

JsonReader::JsonReader(std::string_view text)
    : m_begin(text.data()), m_pos(text.data()), m_end(text.data() + text.size())
{
    if (text.starts_with("\xef\xbb\xbf")) m_pos += 3;
}

JsonReader::JsonReader(JsonSource source) : m_source(std::move(source))
{
    m_window.resize(kPiece);
    m_begin = m_pos = m_end = m_window.data();
    if (have(3) && std::string_view(m_pos, 3) == "\xef\xbb\xbf") m_pos += 3;
}

bool JsonReader::have(std::size_t count)
{
    while (static_cast<std::size_t>(m_end - m_pos) < count) {
        if (!refill()) return false;
    }
    return true;
}

// Keeps what is still needed from the position on (and the token read last,
// which a Key event still shows while the reader goes on to the value),
// moves it to the front and reads more after it.
bool JsonReader::refill()
{
    if (!m_source) return false;
    const char* const keep = m_tokenStart != nullptr ? std::min(m_pos, m_tokenStart) : m_pos;
    // A copied run that began before the kept bytes goes to the copy now.
    if (m_copy != nullptr && m_runStart < keep) {
        m_copy->append(m_runStart, static_cast<std::size_t>(keep - m_runStart));
        m_runStart = keep;
    }
    // Everything the reader points at moves with the bytes.
    const std::size_t pos = static_cast<std::size_t>(m_pos - keep);
    const std::size_t token =
        m_tokenStart != nullptr ? static_cast<std::size_t>(m_tokenStart - keep) : 0;
    const std::size_t run = m_copy != nullptr ? static_cast<std::size_t>(m_runStart - keep) : 0;
    const std::size_t kept = static_cast<std::size_t>(m_end - keep);
    m_dropped += static_cast<std::size_t>(keep - m_begin);
    std::memmove(m_window.data(), keep, kept);
    if (m_window.size() - kept < kPiece / 2) m_window.resize(2 * m_window.size());
    char* const front = m_window.data();
    const std::size_t added = m_source(front + kept, m_window.size() - kept);
    m_begin = front;
    m_pos = front + pos;
    if (m_tokenStart != nullptr) m_tokenStart = front + token;
    if (m_copy != nullptr) m_runStart = front + run;
    m_end = front + kept + added;
    if (added == 0) m_source = nullptr; // the end of the text
    return added > 0;
}

JsonReader::Event JsonReader::next()
{
    if (m_failure != Failure::None) return Event::Failed;
    m_tokenStart = nullptr; // the last token is let go
    skipSpace();
    switch (m_expect) {
    case Expect::Value:
        return readValue();
    case Expect::ValueOrEnd:
        return at(']') ? close(']') : readValue();
    case Expect::KeyOrEnd:
        return at('}') ? close('}') : readKey();
    case Expect::Separator:
        break;
    }
    if (m_inObject.empty()) return m_pos == m_end ? Event::End : fail(Failure::Syntax);
    if (at(',')) {
        ++m_pos;
        skipSpace();
        return m_innermostIsObject ? readKey() : readValue();
    }
    return at(m_innermostIsObject ? '}' : ']') ? close(*m_pos) : fail(Failure::Syntax);
}

bool JsonReader::skipValue()
{
    if (m_expect != Expect::ValueOrEnd && m_expect != Expect::KeyOrEnd) return true;
    const std::size_t outside = depth() - 1;
    while (depth() > outside) {
        if (next() == Event::Failed) return false;
    }
    return true;
}

bool JsonReader::copyValue(std::string& compact)
{
    m_copy = &compact;
    m_runStart = m_pos;
    const bool read = next() != Event::Failed && skipValue();
    if (read) compact.append(m_runStart, static_cast<std::size_t>(m_pos - m_runStart));
    m_copy = nullptr;
    return read;
}

JsonReader::Event JsonReader::readValue()
{
    if (m_pos == m_end) return fail(Failure::Syntax);
    switch (*m_pos) {
    case '{':
        return open('{', Event::BeginObject);
    case '[':
        return open('[', Event::BeginArray);
    case '"':
        if (!scanString()) return fail(Failure::Syntax);
        m_expect = Expect::Separator;
        return Event::String;
    case 't':
        return scanLiteral("true") ? Event::True : fail(Failure::Syntax);
    case 'f':
        return scanLiteral("false") ? Event::False : fail(Failure::Syntax);
    case 'n':
        return scanLiteral("null") ? Event::Null : fail(Failure::Syntax);
    default:
        return scanNumber() ? Event::Number : fail(Failure::Syntax);
    }
}

JsonReader::Event JsonReader::readKey()
{
    if (!at('"') || !scanString()) return fail(Failure::Syntax);
    skipSpace();
    if (!at(':')) return fail(Failure::Syntax);
    ++m_pos;
    skipSpace();
    m_expect = Expect::Value;
    return Event::Key;
}

JsonReader::Event JsonReader::open(char bracket, Event event)
{
    m_innermostIsObject = bracket == '{';
    m_inObject.push_back(m_innermostIsObject);
    ++m_pos;
    m_expect = bracket == '{' ? Expect::KeyOrEnd : Expect::ValueOrEnd;
    if (m_inObject.size() > kMaxJsonNesting && !m_readingThrough) return readThroughTooDeep();
    return event;
}

// Reads on, event by event but in a loop rather than by recursion, until the
// container just opened has closed.
JsonReader::Event JsonReader::readThroughTooDeep()
{
    m_readingThrough = true;
    while (m_inObject.size() > kMaxJsonNesting) {
        if (next() == Event::Failed) break;
    }
    m_readingThrough = false;
    if (m_failure != Failure::None) return Event::Failed;
    m_tokenStart = nullptr;
    m_tokenLength = 0;
    return Event::TooDeep;
}

JsonReader::Event JsonReader::close(char bracket)
{
    m_inObject.pop_back();
    m_innermostIsObject = !m_inObject.empty() && m_inObject.back();
    ++m_pos;
    m_expect = Expect::Separator;
    return bracket == '}' ? Event::EndObject : Event::EndArray;
}

JsonReader::Event JsonReader::fail(Failure failure)
{
    m_failure = failure;
    m_failureOffset = m_dropped + static_cast<std::size_t>(m_pos - m_begin);
    return Event::Failed;
}

// The token is the `length` bytes from the position on; the position moves
// past them. Scanners count from the position, since reading more of the
// text moves the window's bytes.
bool JsonReader::endToken(std::size_t length)
{
    m_tokenStart = m_pos;
    m_tokenLength = length;
    m_pos += length;
    m_expect = Expect::Separator;
    return true;
}

bool JsonReader::scanString()
{
    std::size_t at = 1;
    for (;;) {
        at = static_cast<std::size_t>(toStringStop(m_pos + at, m_end) - m_pos);
        if (m_pos + at == m_end) {
            if (refill()) continue;
            m_pos = m_end; // where the text ended
            return false;
        }
        const char stop = m_pos[at];
        if (stop == '"') break;
        if (stop != '\\' || !have(at + 2)) {
            m_pos = std::min(m_pos + at, m_end);
            return false;
        }
        switch (m_pos[at + 1]) {
        case '"':
        case '\\':
        case '/':
        case 'b':
        case 'f':
        case 'n':
        case 'r':
        case 't':
            at += 2;
            break;
        case 'u':
            if (!have(at + 6) || hexQuad({m_pos + at + 2, 4}, 0) < 0) {
                m_pos = std::min(m_pos + at, m_end);
                return false;
            }
            at += 6;
            break;
        default:
            m_pos += at;
            return false;
        }
    }
    // The token is what lies between the quotes.
    ++m_pos;
    endToken(at - 1);
    ++m_pos;
    return true;
}

bool JsonReader::scanNumber()
{
    std::size_t at = 0;
    const auto byte = [&]() -> char { return have(at + 1) ? m_pos[at] : '\0'; };
    const auto digits = [&] {
        const std::size_t first = at;
        while (isDigit(byte()))
            ++at;
        return at != first;
    };
    if (byte() == '-') ++at;
    if (byte() == '0') {
        ++at;
    } else if (!digits()) {
        return false;
    }
    if (byte() == '.') {
        ++at;
        if (!digits()) return false;
    }
    if (byte() == 'e' || byte() == 'E') {
        ++at;
        if (byte() == '+' || byte() == '-') ++at;
        if (!digits()) return false;
    }
    return endToken(at);
}

bool JsonReader::scanLiteral(std::string_view word)
{
    if (!have(word.size()) || std::string_view(m_pos, word.size()) != word) return false;
    return endToken(word.size());
}

std::string decodeJsonString(std::string_view token, bool& exact)
{
    std::string text;
    text.reserve(token.size());
    std::size_t at = 0;
    for (;;) {
        const std::size_t escape = token.find('\\', at);
        appendUtf8(text, token.substr(at, escape - at), exact);
        if (escape == std::string_view::npos) break;
        const char kind = token[escape + 1];
        at = escape + 2;
        switch (kind) {
        case 'b':
            text += '\b';
            continue;
        case 'f':
            text += '\f';
            continue;
        case 'n':
            text += '\n';
            continue;
        case 'r':
            text += '\r';
            continue;
        case 't':
            text += '\t';
            continue;
        case 'u':
            break;
        default: // '"', '\\' and '/' stand for themselves
            text += kind;
            continue;
        }
        long code = hexQuad(token, at);
        at += 4;
        if (isHighSurrogate(code) && token.substr(at, 2) == "\\u" &&
            isLowSurrogate(hexQuad(token, at + 2))) {
            code = 0x10000 + ((code - 0xD800) << 10) + (hexQuad(token, at + 2) - 0xDC00);
            at += 6;
        }
        if (code < 0 || isHighSurrogate(code) || isLowSurrogate(code)) {
            text += kReplacement;
            exact = false;
        } else {
            appendCodePoint(text, static_cast<gunichar>(code));
        }
    }
    return text;
}

} // namespace qel::ui
