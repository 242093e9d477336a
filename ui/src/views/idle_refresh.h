// IdleRefresh: merges a burst of change notifications into one refresh of a
// view, run once the main loop is idle but before GTK lays out and draws the
// next frame. Main thread only; the view that owns it must outlive nothing
// it schedules (destroying it cancels a pending refresh).
#pragma once

#include <functional>
#include <sigc++/connection.h>

namespace qel::ui {

class IdleRefresh {
public:
    explicit IdleRefresh(std::function<void()> refresh);
    ~IdleRefresh();
    IdleRefresh(const IdleRefresh&) = delete;
    IdleRefresh& operator=(const IdleRefresh&) = delete;

    // Asks for one refresh; asking again before it has run adds nothing.
    void schedule();

    bool isScheduled() const { return m_scheduled; }

private:
    std::function<void()> m_refresh;
    sigc::connection m_pending;
    bool m_scheduled = false;
};

} // namespace qel::ui
