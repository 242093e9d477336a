// PresetSettings: a preset's settings object (the JSON form of
// EditedSettings) as compact JSON text: what the presets file held for it,
// white space between tokens removed and everything else as written, or
// what this program made of the edited settings. A list of many presets
// stays small this way, and a preset goes back to the file exactly as it
// came, even with values this program cannot represent; it is read into a
// JSON object only when it is recalled. The text never changes, so copies
// share it: the store's list and the list of what the file holds cost one
// text per preset. Any thread (a plain value; copies may go to other
// threads).
#pragma once

#include "model/edited_settings.h"

#include <memory>
#include <string>

namespace qel::ui {

class PresetSettings {
public:
    // An empty object.
    PresetSettings();
    explicit PresetSettings(const Json& object);

    // Compact text of an object, as JsonReader::copyValue makes it.
    static PresetSettings fromCompactText(std::string text);

    // The object, members in their order. A value that this program cannot
    // represent (a number beyond a double's range, a string that is not
    // Unicode text, a container nested deeper than kMaxJsonNesting) is a
    // discarded value, which no setting accepts, so that recalling the
    // preset reports its key as unusable. A key written twice counts once,
    // with its last value, in the place of its first.
    Json toJson() const;

    const std::string& compactText() const { return *m_text; }

    bool operator==(const PresetSettings& other) const
    {
        return m_text == other.m_text || *m_text == *other.m_text;
    }

private:
    explicit PresetSettings(std::string text);

    std::shared_ptr<const std::string> m_text;
};

} // namespace qel::ui
