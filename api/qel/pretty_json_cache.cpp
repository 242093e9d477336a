// Reusing pretty settings texts while their settings stay equal. Any thread.
#include "qel/pretty_json_cache.h"

#include <algorithm>
#include <optional>

namespace qel::api {

// Looks up under the lock, prints outside it, then stores under it again. Two workers that miss at
// once both print and the later store wins, but every call still compares settings first, so a
// stale text is never returned.
std::string PrettyJsonCache::text_for(const std::string& uuid, const Settings& settings)
{
    std::optional<std::string> kept =
        m_entries.with_locked([&](const auto& entries) -> std::optional<std::string> {
            const auto entry = entries.find(uuid);
            if (entry == entries.end() || entry->second.made_from != settings) return std::nullopt;
            return entry->second.text;
        });
    if (kept) return std::move(*kept);

    std::string text = settings.to_pretty_json();
    m_entries.with_locked([&](auto& entries) { entries[uuid] = Entry{settings, text}; });
    return text;
}

void PrettyJsonCache::keep_only(const std::vector<std::string>& uuids)
{
    m_entries.with_locked([&](auto& entries) {
        std::erase_if(entries, [&](const auto& entry) {
            // Binary search needs the uuids sorted ascending by std::string order; an entry stays
            // only if its uuid is found.
            return !std::ranges::binary_search(uuids, entry.first);
        });
    });
}

PrettyJsonCache& pretty_json_cache()
{
    // A function-local static is initialised once even under concurrent first calls, so every
    // worker shares this one cache.
    static PrettyJsonCache* const cache = new PrettyJsonCache;
    return *cache;
}

} // namespace qel::api
