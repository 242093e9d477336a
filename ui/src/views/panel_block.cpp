// Main thread only.
#include "views/panel_block.h"

#include <glibmm/ustring.h>

namespace qel::ui {

PanelBlock::PanelBlock(const std::string& caption)
    : m_box(Gtk::ORIENTATION_VERTICAL, 4), m_caption(Glib::ustring(caption).uppercase()),
      m_value(Gtk::ORIENTATION_HORIZONTAL, 8)
{
    // The block is no stop on the way of the keyboard focus; its controls are.
    set_can_focus(false);
    set_halign(Gtk::ALIGN_START);
    set_valign(Gtk::ALIGN_START);
    m_caption.set_xalign(0.0f);
    m_caption.get_style_context()->add_class("block-caption");
    m_value.set_halign(Gtk::ALIGN_START);
    m_box.pack_start(m_caption, Gtk::PACK_SHRINK);
    m_box.pack_start(m_value, Gtk::PACK_SHRINK);
    add(m_box);
    m_box.show();
    m_caption.show();
    m_value.show();
}

} // namespace qel::ui
