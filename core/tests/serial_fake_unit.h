// A unit played on the master side of a pseudo-terminal, for the tests and
// benchmarks that let the engine open a real terminal: the bytes the engine
// writes go to a simulated unit, whose answers (a settings report and a
// banner line per request) go back. The unit's thread sleeps until the
// engine writes or the test unplugs it.
#pragma once

#include "messages/wake_signal.h"
#include "serial_test_pty.h"
#include "sim/sim_port.h"
#include "sim/sim_units.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <poll.h>
#include <string>
#include <termios.h>
#include <thread>
#include <unistd.h>

namespace qel::test_pty {

// A unit on the master side of a pseudo-terminal: the bytes the engine
// writes go to a simulated unit, its answers go back.
class FakeUnit {
public:
    explicit FakeUnit(std::uint32_t serial)
        : m_unit(serial, sim_unit_settings(serial, 470000, 490000, 10),
                 std::make_shared<UnplugFlag>())
    {
        // A fresh terminal echoes and edits lines; until the engine opens it
        // in raw mode the unit's own output would come back to it.
        termios settings{};
        ::tcgetattr(m_pty.master(), &settings);
        ::cfmakeraw(&settings);
        ::tcsetattr(m_pty.master(), TCSANOW, &settings);
        m_thread = std::thread([this] { serve(); });
    }
    ~FakeUnit() { unplug(); }

    const std::string& port() const { return m_pty.slave_path(); }
    std::size_t bytes_received() const { return m_received.load(); }

    // Stops answering and hangs up the line, as pulling the cable does.
    void unplug()
    {
        m_stop = true;
        m_wake.raise();
        if (m_thread.joinable()) m_thread.join();
        m_pty.close_master();
    }

private:
    void serve()
    {
        std::array<std::uint8_t, 512> buffer{};
        while (!m_stop) {
            answer(buffer);
            std::array<pollfd, 2> watched{pollfd{m_pty.master(), POLLIN, 0},
                                          pollfd{m_wake.descriptor(), POLLIN, 0}};
            if (::poll(watched.data(), watched.size(), -1) <= 0) continue;
            if ((watched[0].revents & POLLIN) == 0) continue;
            const ssize_t count = ::read(m_pty.master(), buffer.data(), buffer.size());
            if (count > 0) {
                m_received += static_cast<std::size_t>(count);
                (void)m_unit.write_all(std::span(buffer).first(static_cast<std::size_t>(count)));
            }
        }
    }

    // Sends everything the simulated unit has queued.
    void answer(std::span<std::uint8_t> buffer)
    {
        while (m_unit.readiness().ready_now) {
            const ReadResult answer = m_unit.read(buffer);
            if (answer.status != ReadStatus::Received || answer.count == 0) return;
            (void)::write(m_pty.master(), buffer.data(), answer.count);
        }
    }

    PseudoTerminal m_pty;
    SimPort m_unit;
    std::atomic<bool> m_stop{false};
    WakeSignal m_wake;
    std::atomic<std::size_t> m_received{0};
    std::thread m_thread;
};

} // namespace qel::test_pty
