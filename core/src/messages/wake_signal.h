// WakeSignal: a level that one thread raises and another sleeps on in poll(2)
// together with other descriptors (an eventfd). Any thread may raise or lower
// it; the descriptor is for the one thread that waits. It carries no data and
// does not count: raising it twice is raising it once.
#pragma once

namespace qel {

class WakeSignal {
public:
    // Throws std::system_error("eventfd: ...") when the descriptor cannot be
    // made (the process has run out of descriptors).
    WakeSignal();
    ~WakeSignal();
    WakeSignal(const WakeSignal&) = delete;
    WakeSignal& operator=(const WakeSignal&) = delete;

    // Readable (POLLIN) while the signal is raised.
    int descriptor() const { return m_fd; }

    void raise() const;
    void lower() const;

private:
    int m_fd;
};

} // namespace qel
