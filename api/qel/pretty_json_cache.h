// The pretty settings texts that list_units hands out, kept from one listing
// to the next: printing a unit's settings as pretty JSON is most of what a
// listing costs, and the settings rarely change between two listings. A text
// is reused while the settings it was made from compare equal.
// Any thread: list_units runs on every bridge pool worker at once. One lock,
// held to look up and to store, never while printing.
#pragma once

#include "manager/locked.h"
#include "settings/settings.h"

#include <string>
#include <unordered_map>
#include <vector>

namespace qel::api {

class PrettyJsonCache {
public:
    // Settings::to_pretty_json of these settings, made again only when the
    // text kept for this uuid was made from other settings.
    std::string text_for(const std::string& uuid, const Settings& settings);

    // Forgets the texts of every uuid but these (sorted, as a snapshot
    // lists them), so that units that have gone do not pile up.
    void keep_only(const std::vector<std::string>& uuids);

private:
    struct Entry {
        Settings made_from;
        std::string text;
    };

    Locked<std::unordered_map<std::string, Entry>> m_entries;
};

// The process's one cache. Never destroyed: pool workers may still list
// units while the process runs its exit handlers.
PrettyJsonCache& pretty_json_cache();

} // namespace qel::api
