// ChoiceField: a drop-down for one setting whose values are labels the
// engine defines. Its entries are the option labels in their order, and
// the edited value as the last entry when it is not among them, so that
// the current value is always selectable. Each entry shows the label's
// display text (choiceText). The chosen value, and the entries of the open
// list, are cyan when the edited value equals the unit's and green when
// not (choiceTone).
//
// update() shows the state in place: entries and the chosen one change only
// where they differ, an open list stays open, and nothing echoes back. A
// choice by the user (or through the accessibility interface) passes its
// label to the handler once. Screen readers find it as a combo box named
// by the row's label. Main thread only.
#pragma once

#include "views/drop_down.h"

#include <functional>
#include <string>
#include <vector>

namespace qel::ui {

// How a label reads: "MED" is "MEDIUM", "FM_ANALOG" "FM Analog", "DIGITAL"
// "Digital", "NORMAL" "Normal", "BOOST_LOW" "+3", "BOOST_HIGH" "+6"; a
// decimal number (a raw value the engine has no label for) "Unknown (7)";
// any other label as it is.
std::string choiceText(const std::string& label);

class ChoiceField : public DropDown {
public:
    ChoiceField(const std::string& accessibleName,
                std::function<void(const std::string& label)> onChoose);

    void update(const std::string& value, const std::string& reference,
                const std::vector<std::string>& options);

private:
    std::function<void(const std::string&)> m_onChoose;
    sigc::connection m_changed;
};

} // namespace qel::ui
