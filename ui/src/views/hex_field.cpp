// Main thread only, but for filterHexInput (any thread).
#include "views/hex_field.h"

#include "views/character_filter.h"

namespace qel::ui {
namespace {

constexpr std::size_t kDigits = 6;
constexpr int kWidth = 90;

bool isHexDigit(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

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

HexField::HexField(const std::string& accessibleName,
                   std::function<void(const std::string& text)> onText, ErrorHandler onError)
    : InlineField(accessibleName, {kDigits, filterHexInput, "6 hex digits", kWidth,
                                   Gtk::INPUT_PURPOSE_FREE_FORM, "hex-field"}),
      m_onText(std::move(onText)), m_onError(std::move(onError))
{
    // Capitals on an on-screen keyboard.
    entry().set_input_hints(Gtk::INPUT_HINT_UPPERCASE_CHARS);
}

void HexField::update(const std::string& key, const std::string& text, const std::string& reference)
{
    m_text = text;
    m_reference = reference;
    takeTextOnNewKey(key, text);
    showLook();
}

void HexField::onEdited(const std::string& text)
{
    if (isComplete()) {
        m_text = text;
        m_onText(text);
        m_onError(std::nullopt);
    } else {
        m_onError("must be exactly 6 hex digits");
    }
    showLook();
}

bool HexField::isComplete()
{
    // Characters, not bytes: a code that came from elsewhere may hold any.
    return entry().get_text().length() == kDigits;
}

void HexField::showLook()
{
    showValidity(isComplete(), m_text == m_reference);
}

} // namespace qel::ui
