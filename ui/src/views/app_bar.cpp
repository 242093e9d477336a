// Main thread only.
#include "views/app_bar.h"

#include <atkmm/object.h>

namespace qel::ui {

AppBar::AppBar()
    : Gtk::Box(Gtk::ORIENTATION_HORIZONTAL), m_words(Gtk::ORIENTATION_HORIZONTAL, 10),
      m_brand("QUOREL"), m_product("QEL")
{
    get_style_context()->add_class("app-bar");
    m_brand.get_style_context()->add_class("brand-name");
    m_product.get_style_context()->add_class("brand-product");
    m_words.pack_start(m_brand, Gtk::PACK_SHRINK);
    m_words.pack_start(m_product, Gtk::PACK_SHRINK);
    m_title.add(m_words);
    m_title.set_relief(Gtk::RELIEF_NONE);
    m_title.get_style_context()->add_class("brand");
    m_title.get_accessible()->set_name("Quorel QEL");
    // Not a stop for the keyboard focus: the window's first control is the
    // first one that does something.
    m_title.set_can_focus(false);
    m_title.set_valign(Gtk::ALIGN_CENTER);
    m_title.signal_clicked().connect([this] { onTitleTapped(); });
    pack_start(m_title, Gtk::PACK_SHRINK);
    show_all_children();
}

} // namespace qel::ui
