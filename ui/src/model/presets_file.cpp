// Any thread.
#include "model/presets_file.h"

#include <cstdio>
#include <ctime>

namespace qel::ui {
namespace {

// Far deeper than a presets file ever is (six levels). Deeper values cannot
// come from this program, and copying or writing them back would recurse
// once per level and could exhaust the stack.
constexpr int kMaxNesting = 64;

struct TooDeep {};

Json parseBounded(std::string_view text)
{
    return Json::parse(text, [](int depth, Json::parse_event_t event, Json&) {
        if ((event == Json::parse_event_t::object_start ||
             event == Json::parse_event_t::array_start) &&
            depth > kMaxNesting) {
            throw TooDeep{};
        }
        return true;
    });
}

bool isPresetItem(const Json& item)
{
    if (!item.is_object()) return false;
    const auto name = item.find("name");
    const auto settings = item.find("qel");
    return name != item.end() && name->is_string() && settings != item.end() &&
           settings->is_object();
}

} // namespace

LoadedPresets decodePresetsFile(std::string_view text)
{
    Json document;
    try {
        document = parseBounded(text);
    } catch (const Json::exception&) {
        return {{}, false};
    } catch (const TooDeep&) {
        return {{}, false};
    }
    const auto items = document.is_object() ? document.find("presets") : document.end();
    if (!document.is_object() || items == document.end() || !items->is_array()) return {{}, false};

    LoadedPresets loaded;
    for (Json& item : *items) {
        if (!isPresetItem(item)) {
            loaded.clean = false;
            continue;
        }
        loaded.presets.push_back(Preset{item["name"].get<std::string>(), std::move(item["qel"])});
    }
    return loaded;
}

std::string encodePresetsFile(const std::vector<Preset>& presets,
                              std::chrono::system_clock::time_point now)
{
    Json items = Json::array();
    for (const Preset& preset : presets) {
        Json item = Json::object();
        item["name"] = preset.name;
        item["qel"] = preset.settings;
        items.push_back(std::move(item));
    }
    Json document = Json::object();
    document["presets"] = std::move(items);
    document["lastUpdated"] = formatLastUpdated(now);
    return document.dump(2);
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
