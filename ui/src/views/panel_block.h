// PanelBlock: one block of the units panel, a caption above a value, that
// flows with the others and wraps onto a further line when the window is
// narrow. The caption is drawn upper-cased (the text "Unit" shows as UNIT),
// grey and small. Hiding the block takes it out of the flow and off the
// accessibility tree. Tab goes through the blocks' controls as they read,
// left to right and line by line. Main thread only.
#pragma once

#include <gtkmm/box.h>
#include <gtkmm/flowboxchild.h>
#include <gtkmm/label.h>
#include <string>

namespace qel::ui {

class PanelBlock : public Gtk::FlowBoxChild {
public:
    explicit PanelBlock(const std::string& caption);

    // Where the block's value widgets go, under the caption.
    Gtk::Box& value() { return m_value; }

private:
    Gtk::Box m_box;
    Gtk::Label m_caption;
    Gtk::Box m_value;
};

} // namespace qel::ui
