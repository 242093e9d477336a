// ChannelTable: the "CHANNELS" panel of the page. A heading with the range
// the selected units take ("Range 192.000 – 229.975 MHz"), the column
// headers, and one ChannelRow for every channel of the edited settings,
// each compared with the same channel of the reference settings (the
// current unit's, or the factory defaults).
//
// A view of the AppState: refresh() re-reads it and updates every row in
// place; rows are made or dropped only when the number of edited channels
// changes (there are none before the first refresh). Its only intent is
// AppState::edit. Main thread only.
#pragma once

#include "views/channel_row.h"

#include <gtkmm/box.h>
#include <gtkmm/label.h>
#include <memory>
#include <vector>

namespace qel::ui {

class AppState;

class ChannelTable : public Gtk::Box {
public:
    // The state outlives the table.
    explicit ChannelTable(AppState& state);
    ~ChannelTable() override;

    void refresh();

private:
    void buildHeading();
    void buildColumnHeaders();
    void fitRowCount(std::size_t count);

    AppState& m_state;
    Gtk::Box m_heading;
    Gtk::Label m_title;
    Gtk::Label m_range;
    Gtk::Box m_columnHeaders;
    Gtk::Box m_rowBox;
    std::vector<std::unique_ptr<ChannelRow>> m_rows; // position 0 is channel 1
};

} // namespace qel::ui
