// Main thread only, but for filterHexInput (any thread).
#include "views/hex_field.h"

#include "views/character_filter.h"

#include <glib.h>

namespace qel::ui {
namespace {

constexpr std::size_t kDigits = 6;
constexpr int kWidth = 90;

bool isHexDigit(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// Only the ASCII letters a to z change; the filter never passes anything else through to here
// except digits.
char upper(char c)
{
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

} // namespace

std::string filterHexInput(std::string_view inserted, std::size_t room)
{
    return keepCharacters(inserted, room, [](char c) -> std::optional<char> {
        if (isHexDigit(c)) return upper(c);
        return std::nullopt;
    });
}

// Six characters at most, the short hint, the error message for the handler, a width of 90,
// free-form input and the "hex-field" style class.
HexField::HexField(const std::string& accessibleName,
                   std::function<void(const std::string& text)> onText, ErrorHandler onError)
    : InlineField(accessibleName,
                  {kDigits, filterHexInput, "6 hex digits", "must be exactly 6 hex digits", kWidth,
                   Gtk::INPUT_PURPOSE_FREE_FORM, "hex-field"},
                  std::move(onError)),
      m_onText(std::move(onText))
{
    // Capitals on an on-screen keyboard.
    entry().set_input_hints(Gtk::INPUT_HINT_UPPERCASE_CHARS);
}

// Both strings are stored before show(), so the tone that showLook picks compares the current text
// with the current reference. show() only replaces the entry's text when the key is new.
void HexField::update(const std::string& key, const std::string& text, const std::string& reference)
{
    m_text = text;
    m_reference = reference;
    show(key, text);
}

bool HexField::isValid(const std::string& text) const
{
    // Characters, not bytes: a code that came from elsewhere may hold any.
    return g_utf8_strlen(text.c_str(), static_cast<gssize>(text.size())) ==
           static_cast<glong>(kDigits);
}

// Stored before the handler runs, so the showLook that follows onEdited compares the new text.
void HexField::take(const std::string& text)
{
    m_text = text;
    m_onText(text);
}

bool HexField::equalsReference() const
{
    // An exact byte comparison: "ab12cd" and "AB12CD" differ.
    return m_text == m_reference;
}

} // namespace qel::ui
