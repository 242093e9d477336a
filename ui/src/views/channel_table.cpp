// Main thread only.
#include "views/channel_table.h"

#include "model/app_state.h"
#include "views/format_mhz.h"
#include "views/widget_updates.h"

namespace qel::ui {
namespace {

constexpr const char* kTitle = "CHANNELS";
// Rows apart, so that the backgrounds of switched-off channels stay rows.
constexpr int kRowSpacing = 2;

// For example, low 192000 and high 229975 in the units formatMhz takes give the header's text; the
// dash is an en dash.
std::string rangeText(std::int64_t low, std::int64_t high)
{
    return "Range " + formatMhz(low) + " \u2013 " + formatMhz(high) + " MHz";
}

// The label is managed, so the box it is packed into owns it and no member keeps it; a width of -1
// leaves the natural width.
Gtk::Label& columnHeader(const char* text, int width, float xalign)
{
    auto* label = Gtk::make_managed<Gtk::Label>(text);
    label->set_size_request(width, -1);
    label->set_xalign(xalign);
    label->get_style_context()->add_class("column-header");
    return *label;
}

// How many channels are written: the fewest among the selected units that
// carry settings; without such a unit, every edited channel.
std::size_t writtenCount(const AppState& state)
{
    // When no selected unit gives a channel count, nothing is marked as not written, since every
    // edited position is below the edited list's size.
    return state.channelCount().value_or(state.edited().channels.size());
}

} // namespace

ChannelTable::ChannelTable(AppState& state)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL), m_state(state), m_heading(Gtk::ORIENTATION_HORIZONTAL),
      m_title(kTitle), m_columnHeaders(Gtk::ORIENTATION_HORIZONTAL),
      m_rowBox(Gtk::ORIENTATION_VERTICAL, kRowSpacing)
{
    get_style_context()->add_class("panel");
    get_style_context()->add_class("channel-table");
    buildHeading();
    buildColumnHeaders();
    pack_start(m_heading, Gtk::PACK_SHRINK);
    pack_start(m_columnHeaders, Gtk::PACK_SHRINK);
    pack_start(m_rowBox, Gtk::PACK_SHRINK);
    show_all_children();
}

ChannelTable::~ChannelTable() = default;

void ChannelTable::buildHeading()
{
    m_heading.get_style_context()->add_class("table-heading");
    m_title.set_xalign(0.0f);
    m_title.get_style_context()->add_class("table-title");
    m_range.set_xalign(1.0f);
    m_range.get_style_context()->add_class("table-range");
    m_heading.pack_start(m_title, Gtk::PACK_SHRINK);
    m_heading.pack_end(m_range, Gtk::PACK_SHRINK);
}

void ChannelTable::buildColumnHeaders()
{
    m_columnHeaders.get_style_context()->add_class("column-headers");
    // Both the "CH" header and each row's number use kNumberColumnWidth, and the flag headers use
    // kFlagColumnWidth, so headers and cells share columns; flag headers are centred over their
    // switches.
    m_columnHeaders.pack_start(columnHeader("CH", kNumberColumnWidth, 0.0f), Gtk::PACK_SHRINK);
    Gtk::Label& frequency = columnHeader("FREQUENCY (MHz)", -1, 0.0f);
    frequency.get_style_context()->add_class("frequency-header");
    m_columnHeaders.pack_start(frequency, Gtk::PACK_EXPAND_WIDGET);
    for (const char* flag : {"DELAY", "VOTING", "ENABLE"})
        m_columnHeaders.pack_start(columnHeader(flag, kFlagColumnWidth, 0.5f), Gtk::PACK_SHRINK);
}

// Re-reads the whole state each time; rows are updated in place, which keeps the user's focus and
// open dialogs in existing rows.
void ChannelTable::refresh()
{
    const std::int64_t low = m_state.rangeLow();
    const std::int64_t high = m_state.rangeHigh();
    setText(m_range, rangeText(low, high));

    const std::vector<EditedChannel>& channels = m_state.edited().channels;
    const std::vector<wire::QelChannel>& reference = m_state.referenceSettings().channels;
    // Computed once for all rows, as it does not depend on the position.
    const std::size_t written = writtenCount(m_state);
    // Run before the loop so that m_rows has exactly one row for every edited channel and
    // m_rows[position] is valid throughout.
    fitRowCount(channels.size());
    for (std::size_t position = 0; position < channels.size(); ++position) {
        // Null past the end of the reference settings, for example edited channel 10 against a
        // unit with 8.
        const wire::QelChannel* unitChannel =
            position < reference.size() ? &reference[position] : nullptr;
        m_rows[position]->update(channels[position], unitChannel, written, low, high);
    }
}

// Rows are kept in position order and a new row takes position m_rows.size(): growing from 6 to 8
// makes rows for positions 6 and 7, and shrinking from 8 to 6 destroys those same two.
void ChannelTable::fitRowCount(std::size_t count)
{
    // A row that goes is destroyed, which takes it out of the box.
    if (m_rows.size() > count) m_rows.resize(count);
    while (m_rows.size() < count) {
        auto row = std::make_unique<ChannelRow>(m_state, m_rows.size());
        m_rowBox.pack_start(*row, Gtk::PACK_SHRINK);
        // The constructor's show_all_children ran before these rows existed, so each new row is
        // shown here.
        row->show();
        m_rows.push_back(std::move(row));
    }
}

} // namespace qel::ui
