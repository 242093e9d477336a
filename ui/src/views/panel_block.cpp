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
    // Every block is as tall as its line, its content at the top: GTK takes
    // the keyboard focus from block to block by the middles of their boxes,
    // top to bottom and then left to right, so blocks of unequal heights in
    // one line would be visited by height (the short "Name" before the
    // "Unit" chooser at its left) instead of in the order they read.
    set_valign(Gtk::ALIGN_FILL);
    m_box.set_valign(Gtk::ALIGN_START);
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
