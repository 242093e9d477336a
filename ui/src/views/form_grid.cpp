// Main thread only, but for formColumns (any thread).
#include "views/form_grid.h"

#include <algorithm>
#include <numeric>

namespace qel::ui {
namespace {

// The gaps between columns are taken off first and the rest is split evenly, with leftover pixels
// dropped: 899 pixels in 2 columns give (899 - 8) / 2 = 445. A width too narrow for the gaps gives
// 0.
int columnWidth(int width, int columns)
{
    return std::max(0, (width - (columns - 1) * kFormSpacing) / columns);
}

} // namespace

int formColumns(int width)
{
    // Integer division rounds down, so 599 gives 1 and 600 gives 2. The clamp keeps widths below
    // 300 at one column.
    return std::clamp(width / kFormColumnWidth, 1, kFormMaxColumns);
}

FormGrid::FormGrid()
{
    // The grid has no GdkWindow of its own, so allocations are in the parent's coordinates, which
    // is why on_size_allocate starts from the allocation's x and y.
    set_has_window(false);
    set_redraw_on_allocate(false);
}

FormGrid::~FormGrid() = default;

void FormGrid::append(Gtk::Widget& child)
{
    // add() reaches on_add, which records the order that placement follows.
    add(child);
}

std::vector<Gtk::Widget*> FormGrid::shownChildren() const
{
    std::vector<Gtk::Widget*> shown;
    for (Gtk::Widget* child : m_children) {
        if (child->get_visible()) shown.push_back(child);
    }
    return shown;
}

std::vector<int> FormGrid::lineHeights(int width) const
{
    const int columns = formColumns(width);
    const int cellWidth = columnWidth(width, columns);
    const std::vector<Gtk::Widget*> shown = shownChildren();
    std::vector<int> heights;
    for (std::size_t index = 0; index < shown.size(); ++index) {
        // Every `columns` shown children start a new line whose height starts at 0, so 5 children
        // in 2 columns give 3 lines.
        if (index % static_cast<std::size_t>(columns) == 0) heights.push_back(0);
        int minimum = 0;
        int natural = 0;
        shown[index]->get_preferred_height_for_width(cellWidth, minimum, natural);
        // Only the minimum height counts, so a child's natural height never makes a line taller.
        heights.back() = std::max(heights.back(), minimum);
    }
    return heights;
}

Gtk::SizeRequestMode FormGrid::get_request_mode_vfunc() const
{
    return Gtk::SIZE_REQUEST_HEIGHT_FOR_WIDTH;
}

void FormGrid::get_preferred_width_vfunc(int& minimum, int& natural) const
{
    // One column: the widest child.
    minimum = 0;
    natural = 0;
    for (Gtk::Widget* child : shownChildren()) {
        int childMinimum = 0;
        int childNatural = 0;
        child->get_preferred_width(childMinimum, childNatural);
        minimum = std::max(minimum, childMinimum);
        natural = std::max(natural, childNatural);
    }
}

void FormGrid::get_preferred_height_for_width_vfunc(int width, int& minimum, int& natural) const
{
    const std::vector<int> heights = lineHeights(width);
    // Gaps fall between lines, not after the last one: 3 lines give 16 pixels, which become the
    // starting value of the sum.
    const int gaps = heights.empty() ? 0 : static_cast<int>(heights.size() - 1) * kFormSpacing;
    minimum = std::accumulate(heights.begin(), heights.end(), gaps);
    natural = minimum;
}

void FormGrid::get_preferred_height_vfunc(int& minimum, int& natural) const
{
    int minimumWidth = 0;
    int naturalWidth = 0;
    get_preferred_width_vfunc(minimumWidth, naturalWidth);
    // Without a given width, the height is taken for the minimum width, the narrowest layout.
    get_preferred_height_for_width_vfunc(minimumWidth, minimum, natural);
}

void FormGrid::get_preferred_width_for_height_vfunc(int, int& minimum, int& natural) const
{
    // The height is ignored, and the width is always that of the widest shown child.
    get_preferred_width_vfunc(minimum, natural);
}

void FormGrid::on_size_allocate(Gtk::Allocation& allocation)
{
    set_allocation(allocation);
    const int width = allocation.get_width();
    // The column count is kept for columns().
    m_columns = formColumns(width);
    const int cellWidth = columnWidth(width, m_columns);
    const std::vector<int> heights = lineHeights(width);
    const std::vector<Gtk::Widget*> shown = shownChildren();
    int y = allocation.get_y();
    for (std::size_t index = 0; index < shown.size(); ++index) {
        const std::size_t line = index / static_cast<std::size_t>(m_columns);
        const int column = static_cast<int>(index % static_cast<std::size_t>(m_columns));
        // y moves down only when a new line starts, by the height of the line above plus the
        // spacing.
        if (column == 0 && line > 0) y += heights[line - 1] + kFormSpacing;
        // A cell's x is the column times the cell width plus spacing: column 2 with 292-pixel
        // cells starts 2 * 300 = 600 pixels from the left edge.
        Gtk::Allocation cell(allocation.get_x() + column * (cellWidth + kFormSpacing), y, cellWidth,
                             heights[line]);
        shown[index]->size_allocate(cell);
    }
}

void FormGrid::on_add(Gtk::Widget* child)
{
    m_children.push_back(child);
    child->set_parent(*this);
}

void FormGrid::on_remove(Gtk::Widget* child)
{
    const auto found = std::find(m_children.begin(), m_children.end(), child);
    // A child that is not in the list is ignored.
    if (found == m_children.end()) return;
    const bool wasVisible = child->get_visible();
    child->unparent();
    m_children.erase(found);
    // A resize is queued only when a shown child leaves a shown grid, since hidden children took
    // no place.
    if (wasVisible && get_visible()) queue_resize();
}

void FormGrid::forall_vfunc(gboolean, GtkCallback callback, gpointer data)
{
    // A copy: the callback may remove the child (a container being
    // destroyed).
    const std::vector<Gtk::Widget*> children = m_children;
    for (Gtk::Widget* child : children)
        callback(child->gobj(), data);
}

GType FormGrid::child_type_vfunc() const
{
    // Any kind of widget may be added.
    return Gtk::Widget::get_type();
}

} // namespace qel::ui
