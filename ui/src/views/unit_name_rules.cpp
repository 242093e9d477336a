// Any thread.
#include "views/unit_name_rules.h"

#include "views/character_filter.h"

#include <algorithm>

namespace qel::ui {
namespace {

bool isBlank(char c)
{
    return c == ' ' || c == '\t';
}

bool isNameCharacter(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' ||
           c == '-';
}

} // namespace

std::string filterUnitNameInput(std::string_view inserted, std::size_t room)
{
    return keepCharacters(inserted, room, [](char c) -> std::optional<char> {
        // Bytes of multi-byte UTF-8 characters are never name characters, so
        // such a character is dropped whole.
        const char mapped = isBlank(c) ? '_' : c;
        if (isNameCharacter(mapped)) return mapped;
        return std::nullopt;
    });
}

bool isValidUnitName(std::string_view text)
{
    return !text.empty() && text.size() <= kUnitNameMaxLength &&
           std::all_of(text.begin(), text.end(), isNameCharacter);
}

} // namespace qel::ui
