// SnackBar: a short note at the bottom of the window, such as
// `Saved preset "Stage"`, shown for 4 seconds over the page and then gone.
// A new note replaces the one showing and gets 4 seconds of its own. It
// takes no clicks: QelApp lays it over the page with the clicks passing
// through to whatever is under it. While hidden it is not on the
// accessibility tree as showing; while shown it is a plain label with the
// note's text. Main thread only.
#pragma once

#include <chrono>
#include <gtkmm/box.h>
#include <gtkmm/label.h>
#include <string>

namespace qel::ui {

class SnackBar : public Gtk::Box {
public:
    static constexpr std::chrono::milliseconds kShownFor{4000};

    SnackBar();
    ~SnackBar() override;

    void showNote(const std::string& text);

private:
    Gtk::Label m_text;
    sigc::connection m_hideLater;
};

} // namespace qel::ui
