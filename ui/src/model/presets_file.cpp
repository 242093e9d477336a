// Any thread.
#include "model/presets_file.h"

#include "model/json_reader.h"

#include <cstdio>
#include <ctime>
#include <optional>

namespace qel::ui {
namespace {

using Event = JsonReader::Event;

// Whether a key's token names `word`; keys are decoded only when they hold
// an escape, since nearly all of them are plain.
bool keyIs(std::string_view token, std::string_view word)
{
    if (token.find('\\') == std::string_view::npos) return token == word;
    bool exact = true;
    return decodeJsonString(token, exact) == word;
}

// One entry of the "presets" list, its BeginObject read: a preset when it
// has a string "name" and an object "qel" (the last of each when a key
// comes twice).
void readEntry(JsonReader& reader, LoadedPresets& loaded, std::string& scratch)
{
    std::optional<std::string> name;
    bool nameExact = true;
    std::optional<PresetSettings> settings;
    while (reader.next() == Event::Key) {
        if (keyIs(reader.token(), "name")) {
            name.reset();
            if (reader.next() == Event::String) {
                nameExact = true;
                name = decodeJsonString(reader.token(), nameExact);
            } else if (!reader.skipValue()) {
                return;
            }
        } else if (keyIs(reader.token(), "qel")) {
            settings.reset();
            scratch.clear();
            if (!reader.copyValue(scratch)) return;
            // Copied to a string of its own size: the scratch has grown in
            // steps and holds more room than the text needs.
            if (scratch.front() == '{') settings = PresetSettings::fromCompactText(scratch);
        } else {
            reader.next();
            if (!reader.skipValue()) return;
        }
    }
    if (!name || !settings) {
        ++loaded.problem.skipped;
        return;
    }
    if (!nameExact) ++loaded.problem.renamed;
    loaded.presets.push_back(Preset{std::move(*name), std::move(*settings)});
}

// The "presets" list, its BeginArray read.
void readEntries(JsonReader& reader, LoadedPresets& loaded)
{
    loaded = {};
    std::string scratch;
    for (Event event = reader.next(); event != Event::EndArray && event != Event::Failed;
         event = reader.next()) {
        if (event == Event::BeginObject) {
            readEntry(reader, loaded, scratch);
        } else {
            ++loaded.problem.skipped;
            if (!reader.skipValue()) return;
        }
    }
}

LoadProblem readingStopped(const JsonReader& reader)
{
    LoadProblem problem;
    problem.kind = LoadProblem::Kind::NotJson;
    problem.offset = reader.failureOffset();
    return problem;
}

// In compact text, the position of the closing quote of the string that
// opens at `at`.
std::size_t closingQuote(std::string_view compact, std::size_t at)
{
    std::size_t end = at + 1;
    while (end < compact.size() && compact[end] != '"')
        end += compact[end] == '\\' ? 2 : 1;
    return end;
}

// In compact text, one past the end of the container that opens at `at`.
std::size_t endOfContainer(std::string_view compact, std::size_t at)
{
    std::size_t depth = 0;
    for (; at < compact.size(); ++at) {
        switch (compact[at]) {
        case '{':
        case '[':
            ++depth;
            break;
        case '}':
        case ']':
            if (--depth == 0) return at + 1;
            break;
        case '"':
            at = closingQuote(compact, at);
            break;
        default:
            break;
        }
    }
    return compact.size();
}

// The file's layout of a value given as compact JSON text, which starts
// `level` levels deep: every member and element on a line of its own,
// indented two blanks per level, a blank after each colon, and empty
// containers as {} and []. A container that opens deeper than the reader
// gives events for stays compact on one line: indenting it would make the
// text grow with the square of its depth.
void appendIndented(std::string& out, std::string_view compact, std::size_t level)
{
    const auto newLine = [&] {
        out += '\n';
        out.append(2 * level, ' ');
    };
    for (std::size_t at = 0; at < compact.size(); ++at) {
        const char c = compact[at];
        switch (c) {
        case '{':
        case '[':
            if (level >= kMaxJsonNesting) {
                const std::size_t end = endOfContainer(compact, at);
                out.append(compact.substr(at, end - at));
                at = end - 1;
            } else if (at + 1 < compact.size() &&
                       (compact[at + 1] == '}' || compact[at + 1] == ']')) {
                out += c;
                out += compact[++at];
            } else {
                out += c;
                ++level;
                newLine();
            }
            break;
        case '}':
        case ']':
            --level;
            newLine();
            out += c;
            break;
        case ',':
            out += c;
            newLine();
            break;
        case ':':
            out += ": ";
            break;
        case '"': {
            // Copied as written, escapes included.
            const std::size_t end = closingQuote(compact, at);
            out.append(compact.substr(at, end + 1 - at));
            at = end;
            break;
        }
        default:
            out += c;
        }
    }
}

std::string jsonString(const std::string& text)
{
    return Json(text).dump(-1, ' ', false, Json::error_handler_t::replace);
}

// The presets of the text the reader reads.
LoadedPresets decodePresets(JsonReader& reader)
{
    LoadedPresets loaded;
    bool listed = false;
    if (reader.next() == Event::BeginObject) {
        while (reader.next() == Event::Key) {
            const bool isList = keyIs(reader.token(), "presets");
            const Event value = reader.next();
            if (isList && value == Event::BeginArray) {
                listed = true;
                readEntries(reader, loaded);
            } else if (!reader.skipValue()) {
                break;
            }
        }
    } else {
        reader.skipValue();
    }
    if (reader.failure() != JsonReader::Failure::None || reader.next() != Event::End)
        return {{}, readingStopped(reader)};
    if (!listed) {
        LoadedPresets none;
        none.problem.kind = LoadProblem::Kind::NotPresets;
        return none;
    }
    if (loaded.problem.skipped > 0 || loaded.problem.renamed > 0)
        loaded.problem.kind = LoadProblem::Kind::PartlyLoaded;
    return loaded;
}

} // namespace

LoadedPresets decodePresetsFile(std::string_view text)
{
    JsonReader reader(text);
    return decodePresets(reader);
}

LoadedPresets decodePresetsFile(JsonSource source)
{
    JsonReader reader(std::move(source));
    return decodePresets(reader);
}

std::string encodePresetsFile(const std::vector<Preset>& presets,
                              std::chrono::system_clock::time_point now)
{
    std::size_t compactSize = 0;
    for (const Preset& preset : presets)
        compactSize += preset.name.size() + preset.settings.compactText().size();
    std::string text;
    // The layout roughly triples a preset's compact text.
    text.reserve(3 * compactSize + 64 * presets.size() + 80);
    text += "{\n  \"presets\": [";
    for (std::size_t index = 0; index < presets.size(); ++index) {
        text += index == 0 ? "\n    {\n      \"name\": " : ",\n    {\n      \"name\": ";
        text += jsonString(presets[index].name);
        text += ",\n      \"qel\": ";
        appendIndented(text, presets[index].settings.compactText(), 3);
        text += "\n    }";
    }
    text += presets.empty() ? "]" : "\n  ]";
    text += ",\n  \"lastUpdated\": \"" + formatLastUpdated(now) + "\"\n}";
    return text;
}

std::string formatLastUpdated(std::chrono::system_clock::time_point now)
{
    using namespace std::chrono;
    const auto whole_seconds = floor<seconds>(now);
    const auto micros = duration_cast<microseconds>(now - whole_seconds).count();
    const std::time_t stamp = system_clock::to_time_t(whole_seconds);
    std::tm local{};
    localtime_r(&stamp, &local);

    // The clock's time points span the years 1677 to 2262, so the year
    // always has four digits.
    char stamp_text[80];
    std::snprintf(stamp_text, sizeof stamp_text, "%04d-%02d-%02dT%02d:%02d:%02d.%03lld",
                  local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour,
                  local.tm_min, local.tm_sec, static_cast<long long>(micros / 1000));
    std::string text = stamp_text;
    if (micros % 1000 != 0) {
        char extra[8];
        std::snprintf(extra, sizeof extra, "%03lld", static_cast<long long>(micros % 1000));
        text += extra;
    }
    return text;
}

} // namespace qel::ui
