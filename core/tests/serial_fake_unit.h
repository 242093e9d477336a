// A unit played on the master side of a pseudo-terminal, for the tests and
// benchmarks that let the engine open a real terminal: the bytes the engine
// writes go to a simulated unit, whose answers (a settings report and a
// banner line per request) go back. On demand it also floods the line with
// one frame sent back to back, as fast as the terminal takes it, between its
// answers. The unit's thread sleeps until the engine writes, the terminal has
// room for the flood, or the test unplugs it.
#pragma once

#include "messages/wake_signal.h"
#include "serial_test_pty.h"
#include "sim/sim_port.h"
#include "sim/sim_units.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <fcntl.h>
#include <memory>
#include <mutex>
#include <poll.h>
#include <string>
#include <termios.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace qel::test_pty {

// The text-line frame "FLOOD": aa 99 05 00 00 20 46 4c 4f 4f 44.
inline const std::vector<std::uint8_t> kFloodLine{0xAA, 0x99, 0x05, 0x00, 0x00, 0x20,
                                                  0x46, 0x4C, 0x4F, 0x4F, 0x44};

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
        // Never blocked by a full terminal: the unit must go on reading what
        // the engine writes while its own output waits for room.
        ::fcntl(m_pty.master(), F_SETFL, ::fcntl(m_pty.master(), F_GETFL) | O_NONBLOCK);
        m_thread = std::thread([this] { serve(); });
    }
    ~FakeUnit() { unplug(); }

    const std::string& port() const { return m_pty.slave_path(); }
    std::size_t bytes_received() const { return m_received.load(); }

    // From now on the unit sends `frame` again and again, as fast as the
    // terminal takes it, with its answers in between whole frames.
    void flood(std::vector<std::uint8_t> frame)
    {
        {
            const std::lock_guard lock(m_flood_mutex);
            m_flood_frame = std::move(frame);
        }
        m_wake.raise();
    }
    void stop_flood() { flood({}); }
    // Bytes of flood frames that the terminal has taken so far.
    std::uint64_t flood_bytes() const { return m_flood_bytes.load(); }

    // Stops answering and hangs up the line, as pulling the cable does.
    void unplug()
    {
        m_stop = true;
        m_wake.raise();
        if (m_thread.joinable()) m_thread.join();
        m_pty.close_master();
    }

private:
    // About one terminal buffer of flood frames at a time.
    static constexpr std::size_t kFloodChunkBytes = 4096;

    void serve()
    {
        std::array<std::uint8_t, 512> buffer{};
        while (!m_stop) {
            if (m_pending.empty()) refill(buffer);
            std::array<pollfd, 2> watched{
                pollfd{m_pty.master(),
                       static_cast<short>(POLLIN | (m_pending.empty() ? 0 : POLLOUT)), 0},
                pollfd{m_wake.descriptor(), POLLIN, 0}};
            if (::poll(watched.data(), watched.size(), -1) <= 0) continue;
            if ((watched[1].revents & POLLIN) != 0) m_wake.lower();
            if ((watched[0].revents & POLLIN) != 0) take_request(buffer);
            if ((watched[0].revents & POLLOUT) != 0) send_pending();
        }
    }

    void take_request(std::span<std::uint8_t> buffer)
    {
        const ssize_t count = ::read(m_pty.master(), buffer.data(), buffer.size());
        if (count <= 0) return;
        m_received += static_cast<std::size_t>(count);
        (void)m_unit.write_all(buffer.first(static_cast<std::size_t>(count)));
    }

    // What goes out next, once all before it is out: the answers the
    // simulated unit has queued, then a chunk of flood frames. Frames are
    // only ever appended whole, so an answer never cuts into a flood frame.
    void refill(std::span<std::uint8_t> buffer)
    {
        m_pending_offset = 0;
        while (m_unit.readiness().ready_now) {
            const ReadResult answer = m_unit.read(buffer);
            if (answer.status != ReadStatus::Received || answer.count == 0) break;
            m_pending.insert(m_pending.end(), buffer.begin(), buffer.begin() + answer.count);
        }
        m_answer_bytes = m_pending.size();
        const std::lock_guard lock(m_flood_mutex);
        if (m_flood_frame.empty()) return;
        while (m_pending.size() - m_answer_bytes + m_flood_frame.size() <= kFloodChunkBytes)
            m_pending.insert(m_pending.end(), m_flood_frame.begin(), m_flood_frame.end());
    }

    void send_pending()
    {
        const ssize_t count = ::write(m_pty.master(), m_pending.data() + m_pending_offset,
                                      m_pending.size() - m_pending_offset);
        if (count <= 0) return;
        const auto sent = static_cast<std::size_t>(count);
        // Count only flood bytes, which follow the answers.
        const std::size_t answers_left =
            m_answer_bytes > m_pending_offset ? m_answer_bytes - m_pending_offset : 0;
        m_flood_bytes += sent > answers_left ? sent - answers_left : 0;
        m_pending_offset += sent;
        if (m_pending_offset == m_pending.size()) m_pending.clear();
    }

    PseudoTerminal m_pty;
    SimPort m_unit;
    std::atomic<bool> m_stop{false};
    WakeSignal m_wake;
    std::atomic<std::size_t> m_received{0};
    std::atomic<std::uint64_t> m_flood_bytes{0};
    std::mutex m_flood_mutex;
    std::vector<std::uint8_t> m_flood_frame; // guarded by m_flood_mutex; empty: no flood
    // The unit's thread only: bytes on their way out, how many of them went.
    std::vector<std::uint8_t> m_pending;
    std::size_t m_pending_offset = 0;
    std::size_t m_answer_bytes = 0;
    std::thread m_thread;
};

} // namespace qel::test_pty
