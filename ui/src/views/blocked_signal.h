// BlockedSignal: a view's own signal handler, blocked for one scope while
// the view sets a value from the state, so that showing a value never
// echoes back as the user's intent. Main thread only.
#pragma once

#include <sigc++/connection.h>

namespace qel::ui {

class BlockedSignal {
public:
    explicit BlockedSignal(sigc::connection& connection)
        : m_connection(connection), m_wasBlocked(connection.block())
    {
    }
    ~BlockedSignal() { m_connection.block(m_wasBlocked); }

    BlockedSignal(const BlockedSignal&) = delete;
    BlockedSignal& operator=(const BlockedSignal&) = delete;

private:
    sigc::connection& m_connection;
    bool m_wasBlocked;
};

} // namespace qel::ui
