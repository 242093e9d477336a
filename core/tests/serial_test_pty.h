// Pseudo-terminals standing in for a unit's serial port in the serial and
// port scan tests: the test keeps the master side and plays the unit on it,
// the code under test opens the slave path.
#pragma once

#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <string>
#include <sys/ioctl.h>
#include <unistd.h>

namespace qel::test_pty {

class PseudoTerminal {
public:
    PseudoTerminal()
    {
        m_master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        EXPECT_GE(m_master, 0) << std::strerror(errno);
        EXPECT_EQ(::grantpt(m_master), 0);
        EXPECT_EQ(::unlockpt(m_master), 0);
        m_slave_path = ::ptsname(m_master);
    }
    ~PseudoTerminal() { close_master(); }
    PseudoTerminal(const PseudoTerminal&) = delete;
    PseudoTerminal& operator=(const PseudoTerminal&) = delete;

    int master() const { return m_master; }
    const std::string& slave_path() const { return m_slave_path; }

    // Unplugs the unit: the slave side hangs up.
    void close_master()
    {
        if (m_master >= 0) {
            ::close(m_master);
            m_master = -1;
        }
    }

    // What the port sent, waiting up to a second for the first byte.
    std::string read_master()
    {
        pollfd entry{m_master, POLLIN, 0};
        if (::poll(&entry, 1, 1000) != 1) {
            return {};
        }
        std::array<char, 256> buffer{};
        const ssize_t count = ::read(m_master, buffer.data(), buffer.size());
        return count > 0 ? std::string(buffer.data(), static_cast<std::size_t>(count))
                         : std::string{};
    }

private:
    int m_master = -1;
    std::string m_slave_path;
};

// A second opener of the same device, as another program would be.
class OtherHolder {
public:
    explicit OtherHolder(const std::string& path)
        : m_fd(::open(path.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC))
    {
        EXPECT_GE(m_fd, 0) << std::strerror(errno);
    }
    ~OtherHolder() { let_go(); }
    OtherHolder(const OtherHolder&) = delete;
    OtherHolder& operator=(const OtherHolder&) = delete;

    int fd() const { return m_fd; }
    void let_go()
    {
        if (m_fd >= 0) {
            ::ioctl(m_fd, TIOCNXCL);
            ::close(m_fd);
            m_fd = -1;
        }
    }

private:
    int m_fd = -1;
};

} // namespace qel::test_pty
