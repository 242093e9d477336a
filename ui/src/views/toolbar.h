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
// Write QEL hides while the write it started is pending. When it had the
// keyboard focus, GTK leaves the focus nowhere in the window, and has
// nowhere to give it back to when the dialog that ends the write (its
// report, or "Not written") closes: the button takes it back as it shows
// again, unless the user has put it somewhere else meanwhile.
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

private:
    // Write QEL shows again after the write: it takes the focus back when
    // nothing in the window has it.
    void takeBackTheFocus();

    ToolbarButton m_presets;
    ToolbarButton m_read;
    Gtk::Box m_writeSlot;
    ToolbarButton m_write;
    Gtk::Box m_busy;
    Gtk::Spinner m_spinner;
    Gtk::Label m_writing;
    // Write QEL had the keyboard focus when it gave way to "Writing…".
    bool m_writeHadFocus = false;
};

} // namespace qel::ui
