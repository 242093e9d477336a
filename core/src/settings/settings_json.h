// The JSON forms of Settings (Settings::to_json_value and
// Settings::to_pretty_json, declared in settings/settings.h) and the button
// helpers they share with the bridge conversion. Pure; any thread. Reading
// settings back from JSON is not done here.
#pragma once

#include "settings/settings.h"

#include <nlohmann/json.hpp>
#include <optional>
#include <string_view>

namespace qel {

// One button member of the pretty text: the label ("OFF", "CHANNEL", "DELAY",
// "ANNOUNCE") as a string, or an Unknown value's raw byte as a number.
nlohmann::ordered_json button_to_json(ButtonFunction button);

// The button label that `text` names in any ASCII letter case, or none. Never
// Unknown: a number such as "3" is for the caller to read.
std::optional<ButtonFunction> parse_button(std::string_view text);

} // namespace qel
