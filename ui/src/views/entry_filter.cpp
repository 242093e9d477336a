// Main thread only.
#include "views/entry_filter.h"

#include "views/blocked_signal.h"

#include <gtkmm/entry.h>

namespace qel::ui {

EntryFilter::EntryFilter(Gtk::Entry& entry, std::size_t maxLength, Keep keep)
    : m_entry(entry), m_maxLength(maxLength), m_keep(std::move(keep))
{
    // Before the default handler, which is the one that inserts.
    m_connection = m_entry.signal_insert_text().connect(
        [this](const Glib::ustring& text, int* position) { filterInsertion(text.raw(), position); },
        false);
}

EntryFilter::~EntryFilter()
{
    m_connection.disconnect();
}

void EntryFilter::filterInsertion(const std::string& text, int* position)
{
    // Typing over a selection deletes it before the insertion comes here, so
    // the length is what stays.
    const std::size_t length = m_entry.get_text().length();
    const std::size_t room = length < m_maxLength ? m_maxLength - length : 0;
    const std::string kept = m_keep(text, room);
    if (kept == text) return;
    m_entry.signal_insert_text().emission_stop();
    if (kept.empty()) return;
    BlockedSignal blocked(m_connection);
    m_entry.insert_text(kept, static_cast<int>(kept.size()), *position);
}

} // namespace qel::ui
