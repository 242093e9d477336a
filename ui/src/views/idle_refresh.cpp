// Main thread only.
#include "views/idle_refresh.h"

#include <glibmm/main.h>

namespace qel::ui {

IdleRefresh::IdleRefresh(std::function<void()> refresh) : m_refresh(std::move(refresh)) {}

IdleRefresh::~IdleRefresh()
{
    m_pending.disconnect();
}

void IdleRefresh::schedule()
{
    if (m_scheduled) return;
    m_scheduled = true;
    // Above GTK's own idle work (resizing at HIGH_IDLE + 10, drawing at
    // HIGH_IDLE + 20): the refreshed widgets are laid out and drawn in the
    // same frame as the change that caused them.
    m_pending = Glib::signal_idle().connect(
        [this] {
            // Cleared first: a notification during the refresh asks anew.
            m_scheduled = false;
            m_refresh();
            return false;
        },
        Glib::PRIORITY_HIGH_IDLE);
}

} // namespace qel::ui
