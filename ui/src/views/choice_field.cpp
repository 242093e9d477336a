// Main thread only.
#include "views/choice_field.h"

#include "views/blocked_signal.h"
#include "views/combo_entries.h"
#include "views/tone.h"

#include <algorithm>
#include <atkmm/object.h>

namespace qel::ui {
namespace {

// An optional leading minus, then at least one digit and nothing else: "7" and "-12" pass, while
// "", "-" and "7a" do not.
bool isDecimalNumber(const std::string& label)
{
    const std::size_t digits = !label.empty() && label.front() == '-' ? 1 : 0;
    return label.size() > digits &&
           std::all_of(label.begin() + static_cast<std::ptrdiff_t>(digits), label.end(),
                       [](char c) { return c >= '0' && c <= '9'; });
}

} // namespace

// The fixed labels are checked first; any other label that is a decimal number gets the "Unknown"
// text, so "7" reads "Unknown (7)".
std::string choiceText(const std::string& label)
{
    if (label == "MED") return "MEDIUM";
    if (label == "FM_ANALOG") return "FM Analog";
    if (label == "DIGITAL") return "Digital";
    if (label == "NORMAL") return "Normal";
    if (label == "BOOST_LOW") return "+3";
    if (label == "BOOST_HIGH") return "+6";
    if (isDecimalNumber(label)) return "Unknown (" + label + ")";
    return label;
}

ChoiceField::ChoiceField(const std::string& accessibleName,
                         std::function<void(const std::string& label)> onChoose)
    : DropDown("choice-list"), m_onChoose(std::move(onChoose))
{
    get_accessible()->set_name(accessibleName);
    get_style_context()->add_class("choice-field");
    set_valign(Gtk::ALIGN_CENTER);
    // Values end at the arrow, level with the other fields of the form.
    for (Gtk::CellRenderer* cell : get_cells())
        cell->property_xalign() = 1.0f;
    // An empty active id, when no entry is active, is not passed on as a choice.
    m_changed = signal_changed().connect([this] {
        const Glib::ustring label = get_active_id();
        if (!label.empty()) m_onChoose(label.raw());
    });
}

void ChoiceField::update(const std::string& value, const std::string& reference,
                         const std::vector<std::string>& options)
{
    // Blocked for the whole update, since rewriting entries and setting the active id may both
    // emit changed.
    BlockedSignal blocked(m_changed);
    std::vector<ComboEntry> entries;
    for (const std::string& label : options)
        entries.push_back({label, choiceText(label)});
    // A value missing from the options is appended last, so set_active_id below always finds an
    // entry for it.
    if (std::find(options.begin(), options.end(), value) == options.end())
        entries.push_back({value, choiceText(value)});
    syncComboEntries(*this, entries);
    if (get_active_id().raw() != value) set_active_id(value);

    // Only the edited value's equality with the reference picks the tone, and the open list's
    // widget, when there is one, gets the same tone as the field.
    const Tone tone = choiceTone(value == reference);
    setTone(*this, tone);
    if (list() != nullptr) setTone(*list(), tone);
}

} // namespace qel::ui
