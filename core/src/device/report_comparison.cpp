// Compares a unit's report with the settings written to it. Device worker
// thread; pure, no state.
#include "device/report_comparison.h"

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace qel {

namespace {

// The unit moves its preset index on its own, so a write cannot pin it.
constexpr std::string_view kIgnoredKey = "curPresetIndex";
constexpr std::string_view kChannelsKey = "channels";

} // namespace

WriteResult compare_report(const Settings& report, const Settings& written)
{
    const nlohmann::json reported = report.to_json_value();
    const nlohmann::json wanted = written.to_json_value();

    std::vector<std::string> differences;
    // The object keeps its keys in byte order, so the list comes out in it.
    for (auto member = wanted.begin(); member != wanted.end(); ++member) {
        const std::string& key = member.key();
        const auto found = reported.find(key);
        if (found != reported.end() && *found == member.value()) continue;
        if (key == kIgnoredKey) continue;
        if (key == kChannelsKey && found != reported.end() && found->is_array() &&
            member->is_array() && found->size() == member->size()) {
            for (std::size_t i = 0; i < member->size(); ++i) {
                if ((*found)[i] != (*member)[i]) {
                    differences.push_back("channel " + std::to_string(i + 1));
                }
            }
            continue;
        }
        differences.push_back(key);
    }

    if (differences.empty()) return WriteResult{WriteResult::Confirmed{}};
    return WriteResult{WriteResult::Mismatch{std::move(differences)}};
}

} // namespace qel
