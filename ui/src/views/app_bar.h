// AppBar: the bar at the top of the page with the brand title, "QUOREL"
// (heavy, wide letter spacing) followed by "QEL" (cyan, light), as one tap
// target whose tap does nothing. Main thread only.
#pragma once

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/label.h>

namespace qel::ui {

class AppBar : public Gtk::Box {
public:
    AppBar();

private:
    // The title reacts like a control but has nothing to do.
    void onTitleTapped() {}

    Gtk::Button m_title;
    Gtk::Box m_words;
    Gtk::Label m_brand;
    Gtk::Label m_product;
};

} // namespace qel::ui
