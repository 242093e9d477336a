// Any thread.
#include "views/presets_dialog_rules.h"

#include <glib.h>

namespace qel::ui {
namespace {

// The position just after the last character that is not white space, and
// the first one that is not, walking UTF-8 characters. Text that is not
// valid UTF-8 (GTK never hands such text over) is left as it is.
std::string_view withoutSurroundingSpace(std::string_view text)
{
    if (!g_utf8_validate(text.data(), static_cast<gssize>(text.size()), nullptr)) return text;
    const char* const begin = text.data();
    const char* const end = begin + text.size();
    const char* first = begin;
    while (first != end && g_unichar_isspace(g_utf8_get_char(first)))
        first = g_utf8_next_char(first);
    const char* last = first; // one past the last character kept
    for (const char* at = first; at != end; at = g_utf8_next_char(at)) {
        if (!g_unichar_isspace(g_utf8_get_char(at))) last = g_utf8_next_char(at);
    }
    return {first, static_cast<std::size_t>(last - first)};
}

} // namespace

std::string trimmedPresetName(std::string_view name)
{
    return std::string(withoutSurroundingSpace(name));
}

bool isReservedPresetName(std::string_view name)
{
    // Text that is not UTF-8 has a byte that "factory_defaults" lacks.
    if (!g_utf8_validate(name.data(), static_cast<gssize>(name.size()), nullptr)) return false;
    const std::string_view trimmed = withoutSurroundingSpace(name);
    gchar* lowered = g_utf8_strdown(trimmed.data(), static_cast<gssize>(trimmed.size()));
    const bool reserved = std::string_view(lowered) == kBuiltInPresetName;
    g_free(lowered);
    return reserved;
}

PresetActions presetActions(PresetSelection selection, std::string_view name)
{
    return {
        .remove = selection >= 0,
        .recall = selection != kNewPreset,
        .store = selection != kBuiltInPreset && !withoutSurroundingSpace(name).empty() &&
                 !isReservedPresetName(name),
    };
}

std::string visiblePresetName(std::string_view name)
{
    std::string shown;
    shown.reserve(name.size());
    const char* at = name.data();
    const char* const end = at + name.size();
    while (at != end) {
        // GLib's reading takes a NUL for the end of the text: it is read
        // here instead.
        gunichar c = *at == '\0' ? 0 : g_utf8_get_char_validated(at, end - at);
        std::size_t length =
            *at == '\0' ? 1 : static_cast<std::size_t>(g_utf8_skip[static_cast<guchar>(*at)]);
        if (c == static_cast<gunichar>(-1) || c == static_cast<gunichar>(-2)) {
            c = 0xFFFD; // not UTF-8: GTK never hands such a name over
            length = 1;
        }
        gunichar symbol = c;
        if (c < 0x20) {
            symbol = 0x2400 + c; // SYMBOL FOR NULL and the ones after it
        } else if (c == 0x7F) {
            symbol = 0x2421; // SYMBOL FOR DELETE
        } else if (c >= 0x80 && c < 0xA0) {
            symbol = 0xFFFD;
        }
        char bytes[6];
        shown.append(bytes, static_cast<std::size_t>(g_unichar_to_utf8(symbol, bytes)));
        at += length;
    }
    return shown;
}

} // namespace qel::ui
