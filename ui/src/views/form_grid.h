// FormGrid: the settings form's layout. It takes the width W the page gives
// it and places its shown children in formColumns(W) columns of equal
// width, left to right and top to bottom, 8 pixels apart both ways; each
// line is as high as its tallest child. A new width (the window resized)
// lays the same children out again: nothing is made or moved between
// containers. Hidden children take no place. Main thread only.
#pragma once

#include <gtkmm/container.h>
#include <vector>

namespace qel::ui {

inline constexpr int kFormColumnWidth = 300;
inline constexpr int kFormMaxColumns = 4;
inline constexpr int kFormSpacing = 8;

// W ÷ 300 rounded down, at least 1 and at most 4: 899 pixels give two
// columns, 900 three, 1200 and more four. Any thread.
int formColumns(int width);

class FormGrid : public Gtk::Container {
public:
    FormGrid();
    ~FormGrid() override;

    // The children in their order of placement.
    void append(Gtk::Widget& child);

    // The columns of the last layout (0 before the first).
    int columns() const { return m_columns; }

protected:
    Gtk::SizeRequestMode get_request_mode_vfunc() const override;
    void get_preferred_width_vfunc(int& minimum, int& natural) const override;
    void get_preferred_height_for_width_vfunc(int width, int& minimum, int& natural) const override;
    void get_preferred_height_vfunc(int& minimum, int& natural) const override;
    void get_preferred_width_for_height_vfunc(int height, int& minimum,
                                              int& natural) const override;
    void on_size_allocate(Gtk::Allocation& allocation) override;

    void on_add(Gtk::Widget* child) override;
    void on_remove(Gtk::Widget* child) override;
    void forall_vfunc(gboolean includeInternals, GtkCallback callback, gpointer data) override;
    GType child_type_vfunc() const override;

private:
    std::vector<Gtk::Widget*> shownChildren() const;
    // The height of the lines for this width: each line's own, in order.
    std::vector<int> lineHeights(int width) const;

    std::vector<Gtk::Widget*> m_children;
    int m_columns = 0;
};

} // namespace qel::ui
