// The pretty settings texts that list_units reuses: a kept text must never
// outlive the settings it was printed from, whatever changed and for which
// unit.
#include "qel/defaults.h"
#include "qel/pretty_json_cache.h"

#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace qel::api {
namespace {

TEST(PrettyJsonCache, ATextAlwaysFollowsTheSettingsOfItsOwnUnit)
{
    PrettyJsonCache cache;
    const Settings base = factory_default_settings();
    struct Change {
        const char* name;
        std::function<void(Settings&)> apply;
    };
    const std::vector<Change> changes{
        {"nothing", [](Settings&) {}},
        {"the name", [](Settings& s) { s.unitName = "STAGE"; }},
        {"a channel's frequency", [](Settings& s) { s.channels[3].frequency += 25; }},
        {"a field the bridge does not carry", [](Settings& s) { s.curPresetIndex = 4; }},
        {"back to the first", [](Settings&) {}},
    };
    Settings other = base;
    other.unitName = "OTHER";
    for (const Change& change : changes) {
        Settings settings = base;
        change.apply(settings);
        EXPECT_EQ(cache.text_for("U1", settings), settings.to_pretty_json()) << change.name;
        // Another unit's text is its own, before and after.
        EXPECT_EQ(cache.text_for("U2", other), other.to_pretty_json()) << change.name;
    }

    // A forgotten unit's text is printed afresh, and still right.
    cache.keep_only({"U2"});
    EXPECT_EQ(cache.text_for("U1", base), base.to_pretty_json());
}

} // namespace
} // namespace qel::api
