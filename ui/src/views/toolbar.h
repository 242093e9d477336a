// Toolbar: the bar across the bottom of the page with three buttons of
// equal width, each an icon above its label: "Presets" (always enabled),
// "Read QEL" and "Write QEL" (enabled while the current unit's settings are
// known). A disabled button is grey and does not react. While a write is
// pending, the third button gives way to a spinner above "Writing…", which
// has no action; writing overrides the unit's settings being known.
//
// The three handlers are given once; update() sets the two flags. Main thread
// only.
//
// Hiding Write QEL under the keyboard focus leaves the focus nowhere in the
// window, and GTK has nowhere to give it back to when the write's report
// closes; the page then hands it back with giveWriteTheFocusIfNone().
#pragma once

#include <functional>
#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/image.h>
#include <gtkmm/label.h>
#include <gtkmm/spinner.h>
#include <string>

namespace qel::ui {

class ToolbarButton : public Gtk::Button {
public:
    ToolbarButton(const std::string& iconName, const std::string& label,
                  std::function<void()> onClick);

private:
    Gtk::Box m_box;
    Gtk::Image m_icon;
    Gtk::Label m_label;
};

class Toolbar : public Gtk::Box {
public:
    Toolbar(std::function<void()> onPresets, std::function<void()> onRead,
            std::function<void()> onWrite);

    void update(bool hasUnitSettings, bool writing);

    // Gives Write QEL the keyboard focus when nothing in its window has it
    // and the button shows and reacts; leaves a focus that is somewhere
    // alone.
    void giveWriteTheFocusIfNone();

private:
    ToolbarButton m_presets;
    ToolbarButton m_read;
    Gtk::Box m_writeSlot;
    ToolbarButton m_write;
    Gtk::Box m_busy;
    Gtk::Spinner m_spinner;
    Gtk::Label m_writing;
};

} // namespace qel::ui
