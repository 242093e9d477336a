// SerialPort against real pseudo-terminals: the test holds the master side and
// plays the unit, the port under test opens the slave path. Opens that only
// fail for an unprivileged user (exclusive mode, file permissions) run in a
// forked child that has dropped to the user nobody, since tests run as root.
#include "serial/serial_port.h"
#include "serial_test_pty.h"

#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pwd.h>
#include <string>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

namespace qel {
namespace {

using test_pty::OtherHolder;
using test_pty::PseudoTerminal;

std::string open_result(const std::string& path)
{
    auto port = SerialPort::open(path);
    return port ? std::string("opened") : port.error().text();
}

// Opens path as the user nobody in a child process and gives back what the
// open said: "opened" or the error text.
std::string open_as_nobody(const std::string& path)
{
    int pipe_ends[2];
    if (::pipe(pipe_ends) != 0) {
        return "pipe failed";
    }
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(pipe_ends[0]);
        const passwd* nobody = ::getpwnam("nobody");
        std::string result = "could not become nobody";
        if (nobody != nullptr && ::setgroups(0, nullptr) == 0 &&
            ::setresgid(nobody->pw_gid, nobody->pw_gid, nobody->pw_gid) == 0 &&
            ::setresuid(nobody->pw_uid, nobody->pw_uid, nobody->pw_uid) == 0) {
            result = open_result(path);
        }
        [[maybe_unused]] auto written = ::write(pipe_ends[1], result.data(), result.size());
        ::_exit(0);
    }
    ::close(pipe_ends[1]);
    std::string result;
    std::array<char, 256> buffer{};
    ssize_t count = 0;
    while ((count = ::read(pipe_ends[0], buffer.data(), buffer.size())) > 0) {
        result.append(buffer.data(), static_cast<std::size_t>(count));
    }
    ::close(pipe_ends[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    return result;
}

int exclusive_flag(const std::string& path)
{
    OtherHolder probe(path);
    int exclusive = -1;
    EXPECT_EQ(::ioctl(probe.fd(), TIOCGEXCL, &exclusive), 0);
    return exclusive;
}

TEST(SerialPortOpen, AppliesTheUnitsLineSettingsAndTakesExclusiveAccess)
{
    PseudoTerminal pty;
    auto port = SerialPort::open(pty.slave_path());
    ASSERT_TRUE(port) << port.error().text();

    // The master side reports the slave's line settings.
    termios settings{};
    ASSERT_EQ(::tcgetattr(pty.master(), &settings), 0);
    EXPECT_EQ(cfgetispeed(&settings), B115200);
    EXPECT_EQ(cfgetospeed(&settings), B115200);
    EXPECT_EQ(settings.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
    EXPECT_EQ(settings.c_cflag & (PARENB | CSTOPB | CRTSCTS), 0u);
    EXPECT_EQ(settings.c_cflag & (CREAD | CLOCAL), static_cast<tcflag_t>(CREAD | CLOCAL));
    EXPECT_EQ(settings.c_iflag & (IXON | IXOFF | IXANY | ICRNL), 0u);
    EXPECT_EQ(settings.c_lflag & (ICANON | ECHO | ISIG), 0u);
    EXPECT_EQ(settings.c_oflag & OPOST, 0u);

    EXPECT_EQ(exclusive_flag(pty.slave_path()), 1);
    OtherHolder other(pty.slave_path());
    EXPECT_NE(::flock(other.fd(), LOCK_EX | LOCK_NB), 0);

    // Closing gives the device back to others.
    (*port)->close();
    EXPECT_EQ(exclusive_flag(pty.slave_path()), 0);
    EXPECT_EQ(::flock(other.fd(), LOCK_EX | LOCK_NB), 0);
}

TEST(SerialPortOpen, FailuresGiveTheirTexts)
{
    EXPECT_EQ(open_result("/dev/qel-no-such-port"), "No such file or directory");

    // A regular file: the terminal calls fail with the kernel's words for
    // ENOTTY.
    char file_path[] = "/tmp/qel-serial-XXXXXX";
    const int file = ::mkstemp(file_path);
    ASSERT_GE(file, 0);
    ::close(file);
    EXPECT_EQ(open_result(file_path), "Not a typewriter");
    ::unlink(file_path);
}

TEST(SerialPortOpen, AdvisoryLockOfAnotherHolderFailsTheOpenAndLeavesNoExclusiveMode)
{
    PseudoTerminal pty;
    OtherHolder other(pty.slave_path());
    ASSERT_EQ(::flock(other.fd(), LOCK_EX | LOCK_NB), 0);

    EXPECT_EQ(open_result(pty.slave_path()), "Unable to acquire exclusive lock on serial port");
    EXPECT_EQ(exclusive_flag(pty.slave_path()), 0);

    other.let_go();
    EXPECT_EQ(open_result(pty.slave_path()), "opened");
}

TEST(SerialPortOpen, ExclusiveModeOfAnotherHolderGivesDeviceBusy)
{
    PseudoTerminal pty;
    ASSERT_EQ(::chmod(pty.slave_path().c_str(), 0666), 0);
    OtherHolder other(pty.slave_path());
    ASSERT_EQ(::ioctl(other.fd(), TIOCEXCL), 0);

    EXPECT_EQ(open_as_nobody(pty.slave_path()), "Device or resource busy");
    other.let_go();
    EXPECT_EQ(open_as_nobody(pty.slave_path()), "opened");
}

TEST(SerialPortOpen, NodeWithoutPermissionGivesPermissionDenied)
{
    PseudoTerminal pty;
    ASSERT_EQ(::chmod(pty.slave_path().c_str(), 0600), 0);
    EXPECT_EQ(open_as_nobody(pty.slave_path()), "Permission denied");
}

// Sleeps on the port's descriptor, as its worker does, until a read would
// give something; the terminal layer hands bytes over asynchronously.
bool wait_readable(const SerialPort& port)
{
    pollfd entry{port.readiness().descriptor, POLLIN, 0};
    return ::poll(&entry, 1, 5000) == 1;
}

TEST(SerialPortIo, BytesFlowBothWaysAndSilenceTimesOut)
{
    PseudoTerminal pty;
    auto opened = SerialPort::open(pty.slave_path());
    ASSERT_TRUE(opened) << opened.error().text();
    SerialPort& port = **opened;

    std::array<std::uint8_t, 512> buffer{};
    EXPECT_EQ(port.read(buffer).status, ReadStatus::TimedOut);

    // Raw mode: a carriage return and a 0x03 reach the reader unchanged.
    const std::string from_unit = "QEL\r\x03";
    ASSERT_EQ(::write(pty.master(), from_unit.data(), from_unit.size()), 5);
    ASSERT_TRUE(wait_readable(port));
    const ReadResult result = port.read(buffer);
    ASSERT_EQ(result.status, ReadStatus::Received);
    EXPECT_EQ(std::string(buffer.begin(), buffer.begin() + result.count), from_unit);

    const std::array<std::uint8_t, 4> to_unit{0xaa, 0x0a, 0x0d, 0x00};
    ASSERT_TRUE(port.write_all(to_unit));
    ASSERT_TRUE(port.flush());
    EXPECT_EQ(pty.read_master(), std::string("\xaa\x0a\x0d\x00", 4));
}

TEST(SerialPortIo, UnitGoneEndsTheStream)
{
    PseudoTerminal pty;
    auto opened = SerialPort::open(pty.slave_path());
    ASSERT_TRUE(opened) << opened.error().text();
    pty.close_master();

    ASSERT_TRUE(wait_readable(**opened));
    std::array<std::uint8_t, 64> buffer{};
    const ReadResult result = (*opened)->read(buffer);
    // A hung-up terminal reads as the end of the stream, which stops the
    // worker with "device closed".
    EXPECT_EQ(result.status, ReadStatus::Received);
    EXPECT_EQ(result.count, 0u);
}

TEST(SerialPortIo, ClosedPortFailsEveryCall)
{
    PseudoTerminal pty;
    auto opened = SerialPort::open(pty.slave_path());
    ASSERT_TRUE(opened) << opened.error().text();
    SerialPort& port = **opened;
    port.close();
    port.close();

    std::array<std::uint8_t, 8> buffer{};
    EXPECT_EQ(port.read(buffer).status, ReadStatus::Failed);
    EXPECT_FALSE(port.write_all(buffer));
    EXPECT_FALSE(port.flush());
}

TEST(LinuxErrorText, UsesTheKernelsWords)
{
    EXPECT_EQ(linux_error_text(EIO), "I/O error");
    EXPECT_EQ(linux_error_text(EBUSY), "Device or resource busy");
    EXPECT_EQ(linux_error_text(EAGAIN), "Try again");
    EXPECT_EQ(linux_error_text(9999), "Unknown error 9999");
}

} // namespace
} // namespace qel
