// Main thread only.
#include "views/integer_field.h"

#include "views/character_filter.h"

#include <charconv>

namespace qel::ui {
namespace {

// Four digits cap the text, so from_chars never gets a number that could overflow an int64.
constexpr std::size_t kMaxDigits = 4;
constexpr int kWidth = 80;

// Drops every inserted character that is not an ASCII digit, signs included, so a minus can never
// be typed.
std::string keepDigits(std::string_view inserted, std::size_t room)
{
    return keepCharacters(inserted, room, [](char c) -> std::optional<char> {
        if (c >= '0' && c <= '9') return c;
        return std::nullopt;
    });
}

} // namespace

IntegerField::IntegerField(const std::string& accessibleName, std::int64_t minimum,
                           std::int64_t maximum, std::function<void(std::int64_t value)> onValue,
                           ErrorHandler onError)
    : InlineField(accessibleName,
                  {kMaxDigits, keepDigits, std::to_string(minimum) + "-" + std::to_string(maximum),
                   "must be " + std::to_string(minimum) + " to " + std::to_string(maximum), kWidth,
                   Gtk::INPUT_PURPOSE_DIGITS, "integer-field"},
                  std::move(onError)),
      m_minimum(minimum), m_maximum(maximum), m_onValue(std::move(onValue))
{
}

void IntegerField::update(const std::string& key, std::int64_t value, std::int64_t reference)
{
    // Value and reference are stored before show, because show colours the field through
    // equalsReference.
    m_value = value;
    m_reference = reference;
    show(key, std::to_string(value));
}

std::optional<std::int64_t> IntegerField::valueOf(const std::string& text) const
{
    std::int64_t value = 0;
    const char* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, value);
    // Rejects empty text and any leftover character, for example "40x", which stops at 'x'.
    if (text.empty() || error != std::errc{} || stop != end) return std::nullopt;
    // A number that parses but lies outside the bounds is invalid, for example 401 with bounds 0
    // and 400.
    if (value < m_minimum || value > m_maximum) return std::nullopt;
    return value;
}

bool IntegerField::isValid(const std::string& text) const
{
    return valueOf(text).has_value();
}

void IntegerField::take(const std::string& text)
{
    // take is called only after isValid, so valueOf has a value here; keeping it lets
    // equalsReference compare the typed number.
    m_value = *valueOf(text);
    m_onValue(m_value);
}

bool IntegerField::equalsReference() const
{
    return m_value == m_reference;
}

} // namespace qel::ui
