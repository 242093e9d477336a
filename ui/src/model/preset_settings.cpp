// Any thread.
#include "model/preset_settings.h"

#include "model/json_reader.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <glib.h>
#include <unordered_map>

namespace qel::ui {
namespace {

// Marks a value that cannot be represented, so that only that key turns unusable, not the whole
// object.
Json unusable()
{
    return Json(Json::value_t::discarded);
}

// An integer without fraction or exponent when it fits 64 bits, as the
// JSON library reads one; otherwise a double, unusable beyond its range.
Json numberOf(std::string_view token)
{
    const char* const first = token.data();
    const char* const last = first + token.size();
    // For example, "42" becomes an unsigned integer and "-7" a signed one, while "1.5" or "2e3" go
    // straight to a double. "18446744073709551616" overflows 64 bits, so its integer reading fails
    // and it falls through to a double.
    if (token.find_first_of(".eE") == std::string_view::npos) {
        // The token holds at least one digit, since the reader gives Number events only for
        // well-formed numbers, so front() has a byte to read.
        if (token.front() == '-') {
            std::int64_t value = 0;
            if (std::from_chars(first, last, value).ec == std::errc()) return value;
        } else {
            std::uint64_t value = 0;
            if (std::from_chars(first, last, value).ec == std::errc()) return value;
        }
    }
    // The C library's reading would follow the locale's decimal separator.
    const std::string text(token);
    // The copy matters because the token points into the reader's text and is not followed by a
    // terminating null.
    const double value = g_ascii_strtod(text.c_str(), nullptr);
    // An overflow such as 1e400 gives an infinity and ends here; an underflow such as 1e-400 stays
    // finite and is kept.
    if (!std::isfinite(value)) return unusable();
    return value;
}

Json readValue(JsonReader& reader, JsonReader::Event event);

Json readObject(JsonReader& reader)
{
    Json object = Json::object();
    // Appended directly: the ordered object finds a key by walking its
    // members, which would make building one with many keys quadratic.
    auto& members = static_cast<Json::object_t::Container&>(object.get_ref<Json::object_t&>());
    // Maps each key to its index in members, so a repeated key is found in constant time.
    std::unordered_map<std::string, std::size_t> places;
    // Failed also ends the loop, leaving the object with the members read so far.
    while (reader.next() == JsonReader::Event::Key) {
        bool exact = true;
        // Whether the key is exact is not checked: a key that is not Unicode text is kept with
        // U+FFFD in it.
        std::string key = decodeJsonString(reader.token(), exact);
        Json value = readValue(reader, reader.next());
        // try_emplace keeps the first index, so a later duplicate only overwrites that member's
        // value.
        const auto [place, added] = places.try_emplace(key, members.size());
        if (added) {
            members.emplace_back(std::move(key), std::move(value));
        } else {
            members[place->second].second = std::move(value);
        }
    }
    return object;
}

Json readArray(JsonReader& reader)
{
    Json items = Json::array();
    // Failed ends the array too, keeping the items read so far.
    for (JsonReader::Event event = reader.next();
         event != JsonReader::Event::EndArray && event != JsonReader::Event::Failed;
         event = reader.next()) {
        items.push_back(readValue(reader, event));
    }
    return items;
}

Json readValue(JsonReader& reader, JsonReader::Event event)
{
    switch (event) {
    case JsonReader::Event::BeginObject:
        return readObject(reader);
    case JsonReader::Event::BeginArray:
        return readArray(reader);
    case JsonReader::Event::String: {
        bool exact = true;
        std::string text = decodeJsonString(reader.token(), exact);
        return exact ? Json(std::move(text)) : unusable();
    }
    case JsonReader::Event::Number:
        return numberOf(reader.token());
    case JsonReader::Event::True:
        return true;
    case JsonReader::Event::False:
        return false;
    case JsonReader::Event::Null:
        return nullptr;
    case JsonReader::Event::TooDeep:
        return unusable();
    case JsonReader::Event::EndObject:
    case JsonReader::Event::EndArray:
    case JsonReader::Event::Key:
    case JsonReader::Event::End:
    case JsonReader::Event::Failed:
        break;
    }
    return unusable(); // not a value: the text was not JSON
}

} // namespace

PresetSettings::PresetSettings() : PresetSettings(std::string("{}")) {}

// Indent -1 writes the object compactly, and the replace handler puts U+FFFD for bytes that are
// not UTF-8 instead of throwing.
PresetSettings::PresetSettings(const Json& object)
    : PresetSettings(object.dump(-1, ' ', false, Json::error_handler_t::replace))
{
}

PresetSettings::PresetSettings(std::string text)
    : m_text(std::make_shared<const std::string>(std::move(text)))
{
}

PresetSettings PresetSettings::fromCompactText(std::string text)
{
    return PresetSettings(std::move(text));
}

Json PresetSettings::toJson() const
{
    JsonReader reader(*m_text);
    // The text is parsed anew on each call and nothing is cached, so every caller gets its own
    // object.
    return readValue(reader, reader.next());
}

} // namespace qel::ui
