// EntryFilter: applies a filter to every edit of a text field before it
// reaches the field, so that what the field holds is only ever what the
// filter lets through: typed, pasted or dropped text alike (and text typed
// through the accessibility interface). The filter gets the inserted text
// and the room left below the field's length limit and returns what to
// insert instead. Text the view sets itself passes unfiltered while
// bypass()'s connection is blocked (BlockedSignal). Main thread only.
#pragma once

#include <cstddef>
#include <functional>
#include <sigc++/connection.h>
#include <string>
#include <string_view>

namespace Gtk {
class Entry;
}

namespace qel::ui {

class EntryFilter {
public:
    using Keep = std::function<std::string(std::string_view inserted, std::size_t room)>;

    // The entry must outlive the filter.
    EntryFilter(Gtk::Entry& entry, std::size_t maxLength, Keep keep);
    ~EntryFilter();
    EntryFilter(const EntryFilter&) = delete;
    EntryFilter& operator=(const EntryFilter&) = delete;

    // Block it (BlockedSignal) around text set from the state.
    sigc::connection& bypass() { return m_connection; }

private:
    void filterInsertion(const std::string& text, int* position);

    Gtk::Entry& m_entry;
    std::size_t m_maxLength;
    Keep m_keep;
    sigc::connection m_connection;
};

} // namespace qel::ui
