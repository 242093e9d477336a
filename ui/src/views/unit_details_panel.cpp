// Main thread only.
#include "views/unit_details_panel.h"

#include "views/widget_updates.h"
#include "wire/dropped_lines.h"

#include <atkmm/object.h>

namespace qel::ui {
namespace {

constexpr const char* kTitle = "DEVELOPER: unit details";

} // namespace

std::string unitDetailsSubtitle(const wire::UnitInfo& unit, std::uint64_t droppedLines,
                                const std::string& coreVersion)
{
    std::string version = unit.version.value_or("version ?");
    if (droppedLines != 0) version += " (" + wire::dropped_lines_text(droppedLines) + ")";
    return "uuid " + unit.uuid + " \u2022 " + unit.port + " \u2022 " + version + " \u2022 core " +
           coreVersion;
}

UnitDetailsPanel::UnitDetailsPanel()
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL), m_heading(Gtk::ORIENTATION_VERTICAL, 2), m_title(kTitle)
{
    get_style_context()->add_class("developer-panel");
    m_title.set_xalign(0.0f);
    m_title.get_style_context()->add_class("developer-title");
    m_subtitle.set_xalign(0.0f);
    m_subtitle.set_line_wrap(true);
    m_subtitle.get_style_context()->add_class("monospace");
    m_heading.pack_start(m_title, Gtk::PACK_SHRINK);
    m_heading.pack_start(m_subtitle, Gtk::PACK_SHRINK);
    m_expander.set_label_widget(m_heading);
    m_expander.set_expanded(false);
    // GTK names an expander only by a plain label; this one's two lines are
    // on no screen reader's tree. It is named by its title and describes
    // itself with the grey line (update()).
    m_expander.get_accessible()->set_name(kTitle);

    m_settingsJson.set_xalign(0.0f);
    m_settingsJson.set_halign(Gtk::ALIGN_START);
    m_settingsJson.set_selectable(true);
    m_settingsJson.get_style_context()->add_class("monospace");
    m_settingsJson.set_margin_top(8);
    m_expander.add(m_settingsJson);
    pack_start(m_expander, Gtk::PACK_SHRINK);
    show_all_children();
    // A collapsed expander keeps its child visible, only unmapped: the
    // selectable text would still be a Tab stop and tell screen readers it
    // shows. It is hidden while collapsed instead.
    m_settingsJson.set_visible(m_expander.get_expanded());
    m_expander.property_expanded().signal_changed().connect(
        [this] { m_settingsJson.set_visible(m_expander.get_expanded()); });
}

void UnitDetailsPanel::update(const wire::UnitInfo& unit, std::uint64_t droppedLines,
                              const std::string& coreVersion)
{
    const std::string subtitle = unitDetailsSubtitle(unit, droppedLines, coreVersion);
    setText(m_subtitle, subtitle);
    setDescription(m_expander, subtitle);
    setText(m_settingsJson, unit.settingsJson);
}

} // namespace qel::ui
