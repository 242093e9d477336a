// Main thread only.
#include "views/preset_list.h"

#include "views/widget_updates.h"

#include <algorithm>
#include <atkmm/object.h>
#include <gdk/gdkkeysyms.h>
#include <gtkmm/box.h>
#include <gtkmm/image.h>

namespace qel::ui {
namespace {

constexpr const char* kBuiltInSubtitle = "Built in, cannot be changed";
constexpr const char* kNewPresetTitle = "New Preset";
// A symbolic icon of the icon theme (the project installs one that has it).
constexpr const char* kLockIcon = "changes-prevent-symbolic";

const std::vector<Preset> kNoPresets;

Gtk::Label* smallLabel(const std::string& text, const char* styleClass)
{
    auto* label = Gtk::make_managed<Gtk::Label>(text);
    label->set_xalign(0.0f);
    label->get_style_context()->add_class(styleClass);
    return label;
}

void setAccessibleName(Gtk::Widget& widget, const std::string& name)
{
    if (widget.get_accessible()->get_name().raw() != name) widget.get_accessible()->set_name(name);
}

int naturalHeight(Gtk::Widget& widget)
{
    int minimum = 0;
    int natural = 0;
    widget.get_preferred_height(minimum, natural);
    return std::max(natural, 1);
}

} // namespace

void PresetList::Content::on_size_allocate(Gtk::Allocation& allocation)
{
    m_moved = false;
    m_beforeAllocating(allocation.get_width());
    Gtk::Layout::on_size_allocate(allocation);
    // Allocating ends by updating the scroll position, whose listeners may
    // have moved rows: they are placed again.
    if (m_moved) Gtk::Layout::on_size_allocate(allocation);
}

PresetList::PresetList(int maxHeight, std::function<void(PresetSelection)> onChoose)
    : m_maxHeight(maxHeight), m_layout([this](int width) { setWidth(width); }),
      m_presets(&kNoPresets), m_onChoose(std::move(onChoose))
{
    m_group = m_offScreen.get_group();
    buildBuiltIn();
    m_layout.get_style_context()->add_class("presets-list");
    set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
    add(m_layout);
    get_style_context()->add_class("presets-scroller");

    // Tabbing into the list focuses the chosen entry, which must have a row
    // for that.
    signal_focus().connect(
        [this](Gtk::DirectionType) {
            if (buttonAt(placeOf(m_chosen)) == nullptr) {
                reveal(placeOf(m_chosen));
                bindRows();
            }
            return false;
        },
        false);
    const Glib::RefPtr<Gtk::Adjustment> view = get_vadjustment();
    view->signal_value_changed().connect([this] { bindRows(); });
    // The chosen entry is brought into view whenever the list or its window
    // changes size (when the dialog first shows, and when an entry comes or
    // goes), never while the user scrolls. GTK tells "changed" on every
    // allocation, so the sizes seen last are kept to compare.
    view->signal_changed().connect([this] {
        const Glib::RefPtr<Gtk::Adjustment> view = get_vadjustment();
        const bool resized =
            view->get_upper() != m_seenUpper || view->get_page_size() != m_seenPage;
        m_seenUpper = view->get_upper();
        m_seenPage = view->get_page_size();
        bindRows();
        if (resized) reveal(placeOf(m_focused));
    });
}

void PresetList::buildBuiltIn()
{
    // Its title over a smaller subtitle, a lock beside them.
    auto* titles = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 0);
    titles->pack_start(*smallLabel(kBuiltInPresetName, "preset-title"), Gtk::PACK_SHRINK);
    titles->pack_start(*smallLabel(kBuiltInSubtitle, "preset-subtitle"), Gtk::PACK_SHRINK);
    auto* lock = Gtk::make_managed<Gtk::Image>();
    lock->set_from_icon_name(kLockIcon, Gtk::ICON_SIZE_BUTTON);
    lock->get_style_context()->add_class("preset-lock");
    auto* tile = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
    tile->pack_start(*titles, Gtk::PACK_EXPAND_WIDGET);
    tile->pack_end(*lock, Gtk::PACK_SHRINK);
    m_builtIn.set_group(m_group);
    m_builtIn.add(*tile);
    m_builtIn.get_accessible()->set_name(kBuiltInPresetName);
    m_builtIn.get_style_context()->add_class("preset-entry");
    connectEntry(m_builtIn, [] { return Place{0}; });
    m_layout.put(m_builtIn, 0, 0);
    tile->show_all();
}

PresetList::Row& PresetList::addRow()
{
    Row row;
    row.button = std::make_unique<Gtk::RadioButton>(m_group, " ");
    row.title = dynamic_cast<Gtk::Label*>(row.button->get_child());
    // A name from a hand-edited file may be long; the list stays as wide as
    // the dialog.
    row.title->set_ellipsize(Pango::ELLIPSIZE_END);
    row.button->get_style_context()->add_class("preset-entry");
    const std::size_t index = m_rows.size();
    connectEntry(*row.button, [this, index] { return m_rows[index].place; });
    m_layout.put(*row.button, 0, 0);
    m_rows.push_back(std::move(row));
    return m_rows.back();
}

// Every stored preset and "New Preset" take one line of the same height:
// that is what lets a row's place be computed instead of laid out.
void PresetList::measureRows()
{
    if (m_rowHeight > 0) return;
    Row& sample = m_rows.empty() ? addRow() : m_rows.front();
    sample.title->set_text(kNewPresetTitle);
    // A hidden widget asks for no room at all.
    sample.button->show();
    m_builtIn.show();
    m_rowHeight = naturalHeight(*sample.button);
    m_builtInHeight = naturalHeight(m_builtIn);
}

void PresetList::connectEntry(Gtk::RadioButton& button, std::function<Place()> place)
{
    button.signal_toggled().connect([this, &button, place] { onToggled(button, place()); });
    button.signal_key_press_event().connect([this](GdkEventKey* event) { return onKey(event); },
                                            false);
    button.signal_focus_in_event().connect([this, place](GdkEventFocus*) {
        if (!m_binding) m_focused = selectionAt(place());
        return false;
    });
}

// Every row is as wide as the list.
void PresetList::setWidth(int width)
{
    if (width == m_width) return;
    m_width = width;
    relayout();
}

void PresetList::setPresets(const std::vector<Preset>& presets)
{
    m_presets = &presets;
    relayout();
}

void PresetList::choose(PresetSelection selection)
{
    if (selection != m_chosen) m_focused = selection;
    m_chosen = selection;
    showChoice();
}

void PresetList::focusEntry(PresetSelection selection)
{
    m_focused = selection;
    focusPlace(placeOf(selection));
}

PresetList::Place PresetList::placeOf(PresetSelection selection) const
{
    if (selection == kBuiltInPreset) return 0;
    if (selection == kNewPreset) return placeCount() - 1;
    return static_cast<Place>(selection) + 1;
}

PresetSelection PresetList::selectionAt(Place place) const
{
    if (place == 0) return kBuiltInPreset;
    if (place == placeCount() - 1) return kNewPreset;
    return static_cast<PresetSelection>(place - 1);
}

int PresetList::topOf(Place place) const
{
    if (place == 0) return 0;
    return m_builtInHeight + static_cast<int>(place - 1) * m_rowHeight;
}

int PresetList::heightOf(Place place) const
{
    return place == 0 ? m_builtInHeight : m_rowHeight;
}

std::string PresetList::titleAt(Place place) const
{
    if (place == 0) return kBuiltInPresetName;
    if (place == placeCount() - 1) return kNewPresetTitle;
    return visiblePresetName((*m_presets)[place - 1].name);
}

void PresetList::relayout()
{
    measureRows();
    const int height = contentHeight();
    m_layout.set_size(static_cast<guint>(std::max(m_width, 1)), static_cast<guint>(height));
    set_min_content_height(std::min(height, m_maxHeight));
    m_builtIn.set_size_request(m_width, m_builtInHeight);
    bindRows();
}

// The rows take the entries from the first one on screen on, in order, so
// that screen readers meet them in list order.
void PresetList::bindRows()
{
    if (m_rowHeight == 0) return;
    const Glib::RefPtr<Gtk::Adjustment> view = get_vadjustment();
    const int top = static_cast<int>(view->get_value());
    // The list's window takes the height of its content (up to the most it
    // may show) at its next allocation, which may not have come yet.
    const int page =
        std::max(static_cast<int>(view->get_page_size()), std::min(contentHeight(), m_maxHeight));
    const int bottom = top + page;
    const bool hadFocus = hasFocusInside();

    m_binding = true;
    if (m_builtIn.get_visible() != (m_builtInHeight > top)) m_layout.rowsMoved();
    setShown(m_builtIn, m_builtInHeight > top);
    Place place =
        top < m_builtInHeight ? 1 : 1 + static_cast<Place>((top - m_builtInHeight) / m_rowHeight);
    std::size_t used = 0;
    for (; place < placeCount() && topOf(place) < bottom; ++place, ++used) {
        Row& row = used < m_rows.size() ? m_rows[used] : addRow();
        const std::string title = titleAt(place);
        if (row.title->get_text().raw() != title) row.title->set_text(title);
        setAccessibleName(*row.button, title);
        if (row.place != place || !row.button->get_visible()) {
            row.place = place;
            m_layout.move(*row.button, 0, topOf(place));
            m_layout.rowsMoved();
        }
        int width = 0;
        int height = 0;
        row.button->get_size_request(width, height);
        if (width != m_width || height != m_rowHeight)
            row.button->set_size_request(m_width, m_rowHeight);
        setShown(*row.button, true);
    }
    // Rows left over wait, hidden and nameless, for a longer view.
    for (std::size_t spare = used; spare < m_rows.size(); ++spare) {
        setShown(*m_rows[spare].button, false);
        setAccessibleName(*m_rows[spare].button, "");
    }
    m_boundRows = used;
    m_binding = false;
    showChoice();
    // The rows have moved under the focus: it goes back to the focused
    // entry's row, when the entry is on screen.
    Gtk::RadioButton* focused = buttonAt(placeOf(m_focused));
    if (hadFocus && focused != nullptr && !focused->is_focus()) focused->grab_focus();
}

bool PresetList::hasFocusInside() const
{
    if (m_builtIn.is_focus()) return true;
    return std::any_of(m_rows.begin(), m_rows.end(),
                       [](const Row& row) { return row.button->is_focus(); });
}

void PresetList::showChoice()
{
    Gtk::RadioButton* chosen = buttonAt(placeOf(m_chosen));
    Gtk::RadioButton& on = chosen != nullptr ? *chosen : m_offScreen;
    m_binding = true;
    if (!on.get_active()) on.set_active(true);
    m_binding = false;
}

Gtk::RadioButton* PresetList::buttonAt(Place place)
{
    if (place == 0) return m_builtIn.get_visible() ? &m_builtIn : nullptr;
    for (std::size_t index = 0; index < m_boundRows; ++index) {
        if (m_rows[index].place == place) return m_rows[index].button.get();
    }
    return nullptr;
}

void PresetList::reveal(Place place)
{
    if (m_rowHeight == 0) return;
    // A list that fits shows whole once allocated; its window may not have
    // grown to it yet.
    if (contentHeight() <= m_maxHeight) {
        get_vadjustment()->set_value(0);
        return;
    }
    get_vadjustment()->clamp_page(topOf(place), topOf(place) + heightOf(place));
}

void PresetList::moveChoice(Place place)
{
    m_chosen = selectionAt(place);
    m_focused = m_chosen;
    focusPlace(place);
    m_onChoose(m_chosen);
}

void PresetList::focusPlace(Place place)
{
    reveal(place);
    bindRows();
    if (Gtk::RadioButton* button = buttonAt(place)) button->grab_focus();
}

bool PresetList::onKey(GdkEventKey* event)
{
    const Place here = placeOf(m_focused);
    const Place last = placeCount() - 1;
    const Place page = static_cast<Place>(std::max(1, m_maxHeight / std::max(m_rowHeight, 1)));
    switch (event->keyval) {
    case GDK_KEY_Up:
    case GDK_KEY_KP_Up:
    case GDK_KEY_Left:
    case GDK_KEY_KP_Left:
        if (here > 0) moveChoice(here - 1);
        return true;
    case GDK_KEY_Down:
    case GDK_KEY_KP_Down:
    case GDK_KEY_Right:
    case GDK_KEY_KP_Right:
        if (here < last) moveChoice(here + 1);
        return true;
    case GDK_KEY_Page_Up:
    case GDK_KEY_KP_Page_Up:
        moveChoice(here > page ? here - page : 0);
        return true;
    case GDK_KEY_Page_Down:
    case GDK_KEY_KP_Page_Down:
        moveChoice(std::min(here + page, last));
        return true;
    case GDK_KEY_Home:
    case GDK_KEY_KP_Home:
        moveChoice(0);
        return true;
    case GDK_KEY_End:
    case GDK_KEY_KP_End:
        moveChoice(last);
        return true;
    default:
        return false;
    }
}

void PresetList::onToggled(Gtk::RadioButton& button, Place place)
{
    if (m_binding || !button.get_active()) return;
    m_chosen = selectionAt(place);
    m_focused = m_chosen;
    m_onChoose(m_chosen);
}

} // namespace qel::ui
