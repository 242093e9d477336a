// Main thread only.
#include "views/snack_bar.h"

#include "views/widget_updates.h"

#include <glibmm/main.h>

namespace qel::ui {
namespace {

constexpr int kMarginBelow = 88; // clear of the toolbar's labels
constexpr int kMaxWidthChars = 60;

} // namespace

SnackBar::SnackBar()
{
    get_style_context()->add_class("snack-bar");
    set_halign(Gtk::ALIGN_CENTER);
    set_valign(Gtk::ALIGN_END);
    set_margin_bottom(kMarginBelow);
    m_text.set_xalign(0.0f);
    m_text.set_ellipsize(Pango::ELLIPSIZE_END);
    m_text.set_max_width_chars(kMaxWidthChars);
    pack_start(m_text, Gtk::PACK_EXPAND_WIDGET);
    m_text.show();
    // Shown by showNote only, never by a show_all of the window.
    set_no_show_all(true);
}

SnackBar::~SnackBar()
{
    m_hideLater.disconnect();
}

void SnackBar::showNote(const std::string& text)
{
    setText(m_text, text);
    show();
    m_hideLater.disconnect();
    m_hideLater = Glib::signal_timeout().connect(
        [this] {
            hide();
            return false; // once
        },
        static_cast<unsigned>(kShownFor.count()));
}

} // namespace qel::ui
