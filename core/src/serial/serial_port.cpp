// Opening a unit's serial port with the termios, ioctl and flock calls whose
// order decides the error a failed open reports, and the port's reads (that
// never wait), writes (with poll(2) time-outs) and bounded flushes. Runs on
// the scan thread (open) and on the owning device worker (everything else).
// It does not list ports.
#include "serial/serial_port.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <thread>
#include <unistd.h>

namespace qel {

namespace {

// The termios constant for a line speed in bits per second. Evaluated while
// compiling, so that a speed without a constant cannot be built.
consteval speed_t termios_speed(long bits_per_second)
{
    switch (bits_per_second) {
    case 115'200:
        return B115200;
    }
    throw "no termios speed constant for this speed";
}

// The unit's line speed: a number for the drain timing, a termios constant
// for the line settings.
constexpr long kUnitBitsPerSecond = 115'200;
constexpr speed_t kUnitBaudRate = termios_speed(kUnitBitsPerSecond);
// Probing whether a port exists opens it at a speed every port supports.
constexpr speed_t kProbeBaudRate = B9600;

// Repeats a system call that a signal interrupted, so that EINTR never leaves
// the port.
template <typename Call>
auto retry_on_interrupt(Call call)
{
    for (;;) {
        auto result = call();
        if (result != -1 || errno != EINTR) {
            return result;
        }
    }
}

std::unexpected<OpenError> system_failure(int error_number)
{
    return std::unexpected(OpenError{OpenFailure::System, error_number});
}

// Leaves the device as it was found: not in exclusive mode, and closed
// (which also lets go of the advisory lock).
void release_device(int fd)
{
    ::ioctl(fd, TIOCNXCL);
    ::close(fd);
}

// Every failure after the device was opened releases it.
std::unexpected<OpenError> abandon(int fd, OpenError error)
{
    release_device(fd);
    return std::unexpected(error);
}

bool same_line_settings(const termios& wanted, const termios& actual)
{
    return wanted.c_iflag == actual.c_iflag && wanted.c_oflag == actual.c_oflag &&
           wanted.c_cflag == actual.c_cflag && wanted.c_lflag == actual.c_lflag &&
           std::memcmp(wanted.c_cc, actual.c_cc, sizeof wanted.c_cc) == 0 &&
           cfgetispeed(&wanted) == cfgetispeed(&actual) &&
           cfgetospeed(&wanted) == cfgetospeed(&actual);
}

// Exclusive terminal mode keeps other openers out, the advisory lock keeps out
// the programs that honour it.
std::expected<void, OpenError> take_exclusive_access(int fd)
{
    // An emulated device (a pseudo-terminal standing in for a unit, a faked
    // device tree) may not implement exclusive mode and answers ENOTTY; the
    // advisory lock below still keeps cooperating programs out.
    if (::ioctl(fd, TIOCEXCL) != 0 && errno != ENOTTY) {
        return system_failure(errno);
    }
    if (retry_on_interrupt([fd] { return ::flock(fd, LOCK_EX | LOCK_NB); }) != 0) {
        if (errno == EWOULDBLOCK) {
            return std::unexpected(OpenError{OpenFailure::LockHeld});
        }
        return system_failure(errno);
    }
    return {};
}

// Raw bytes in both directions, receiver on, modem-control lines ignored.
// Reads return whatever has arrived (VMIN and VTIME 0) since the port waits
// with poll(2) itself.
std::expected<void, OpenError> set_raw_mode(int fd)
{
    termios settings{};
    if (::tcgetattr(fd, &settings) != 0) {
        return system_failure(errno);
    }
    ::cfmakeraw(&settings);
    settings.c_cflag |= CREAD | CLOCAL;
    settings.c_cc[VMIN] = 0;
    settings.c_cc[VTIME] = 0;
    if (retry_on_interrupt([&] { return ::tcsetattr(fd, TCSANOW, &settings); }) != 0) {
        return system_failure(errno);
    }
    // tcsetattr succeeds when any part of the request applied, so only reading
    // the settings back shows whether all of it did.
    termios applied{};
    if (::tcgetattr(fd, &applied) != 0) {
        return system_failure(errno);
    }
    if (!same_line_settings(settings, applied)) {
        return std::unexpected(OpenError{OpenFailure::SettingsNotApplied});
    }
    return {};
}

std::expected<void, OpenError> set_blocking(int fd)
{
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags == -1 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
        return system_failure(errno);
    }
    return {};
}

// The given speed, 8 data bits, no parity, 1 stop bit, no flow control.
std::expected<void, OpenError> set_line_settings(int fd, speed_t baud_rate)
{
    termios settings{};
    if (::tcgetattr(fd, &settings) != 0) {
        return system_failure(errno);
    }
    if (::cfsetispeed(&settings, baud_rate) != 0 || ::cfsetospeed(&settings, baud_rate) != 0) {
        return system_failure(errno);
    }
    settings.c_cflag &= ~(CSIZE | PARENB | CSTOPB | CRTSCTS);
    settings.c_cflag |= CS8;
    settings.c_iflag &= ~(IXON | IXOFF | IXANY);
    if (retry_on_interrupt([&] { return ::tcsetattr(fd, TCSANOW, &settings); }) != 0) {
        return system_failure(errno);
    }
    return {};
}

std::expected<void, OpenError> raise_dtr(int fd)
{
    int lines = TIOCM_DTR;
    // A pseudo-terminal has no modem-control lines and answers ENOTTY; the
    // unit it stands for needs no DTR to talk, so the open goes on.
    if (::ioctl(fd, TIOCMBIS, &lines) != 0 && errno != ENOTTY) {
        return system_failure(errno);
    }
    return {};
}

// Milliseconds left until deadline, rounded up so that a wait never ends
// early, and never negative.
int poll_timeout(std::chrono::steady_clock::time_point deadline)
{
    const auto left = deadline - std::chrono::steady_clock::now();
    if (left <= std::chrono::steady_clock::duration::zero()) {
        return 0;
    }
    return static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(left).count());
}

enum class WaitOutcome { Ready, TimedOut, Failed };

// Waits until fd is ready for events or the time-out has passed (0: only
// looks). A signal does not shorten the wait.
WaitOutcome wait_for(int fd, short events, std::chrono::milliseconds timeout, int& error_number)
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        pollfd entry{fd, events, 0};
        const int ready = ::poll(&entry, 1, poll_timeout(deadline));
        if (ready < 0) {
            if (errno == EINTR) {
                continue;
            }
            error_number = errno;
            return WaitOutcome::Failed;
        }
        if (ready == 0) {
            return WaitOutcome::TimedOut;
        }
        if ((entry.revents & POLLNVAL) != 0) {
            error_number = EBADF;
            return WaitOutcome::Failed;
        }
        // POLLHUP and POLLERR count as ready: the read or write that follows
        // reports what happened.
        return WaitOutcome::Ready;
    }
}

// The steps of opening, in the order that decides which error a failed open
// reports. Gives the open descriptor, blocking, in exclusive mode and locked.
std::expected<int, OpenError> open_device(const std::string& path, speed_t baud_rate)
{
    // Not blocking, so that a device waiting for carrier cannot hold the scan
    // thread; not the controlling terminal of this process.
    const int fd = retry_on_interrupt(
        [&] { return ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC); });
    if (fd < 0) {
        return system_failure(errno);
    }
    if (auto done = take_exclusive_access(fd); !done) {
        return abandon(fd, done.error());
    }
    if (auto done = set_raw_mode(fd); !done) {
        return abandon(fd, done.error());
    }
    if (auto done = set_blocking(fd); !done) {
        return abandon(fd, done.error());
    }
    if (auto done = set_line_settings(fd, baud_rate); !done) {
        return abandon(fd, done.error());
    }
    if (auto done = raise_dtr(fd); !done) {
        return abandon(fd, done.error());
    }
    return fd;
}

IoError closed_port_error()
{
    return io_error_from_errno(EBADF);
}

IoError timed_out_error()
{
    return IoError{IoErrorKind::TimedOut, "Operation timed out"};
}

// The bytes written but not yet sent by the device. A terminal that keeps no
// count of its own (a pseudo-terminal, a faked device) has nothing to wait
// for.
std::expected<int, IoError> output_queue_length(int fd)
{
    int queued = 0;
    if (::ioctl(fd, TIOCOUTQ, &queued) != 0) {
        if (errno == ENOTTY || errno == EINVAL) return 0;
        return std::unexpected(io_error_from_errno(errno));
    }
    return queued;
}

// Roughly how long the device needs for `queued` bytes at the unit's speed
// (ten bits a byte), so that a drain looks again when progress is due
// rather than spinning; at least a tenth of a millisecond.
std::chrono::microseconds time_on_the_line(int queued)
{
    constexpr long kMicrosecondsPerByte = 10'000'000 / kUnitBitsPerSecond + 1;
    return std::chrono::microseconds(std::max(100L, kMicrosecondsPerByte * queued));
}

} // namespace

std::string OpenError::text() const
{
    switch (failure) {
    case OpenFailure::System:
        return linux_error_text(error_number);
    case OpenFailure::LockHeld:
        return "Unable to acquire exclusive lock on serial port";
    case OpenFailure::SettingsNotApplied:
        return "Settings did not apply correctly";
    }
    return linux_error_text(error_number);
}

std::expected<std::unique_ptr<SerialPort>, OpenError> SerialPort::open(const std::string& path)
{
    auto fd = open_device(path, kUnitBaudRate);
    if (!fd) {
        return std::unexpected(fd.error());
    }
    return std::unique_ptr<SerialPort>(new SerialPort(*fd));
}

bool SerialPort::can_open(const std::string& path)
{
    auto fd = open_device(path, kProbeBaudRate);
    if (!fd) {
        return false;
    }
    release_device(*fd);
    return true;
}

SerialPort::~SerialPort()
{
    close();
}

ReadResult SerialPort::read(std::span<std::uint8_t> buffer)
{
    if (m_fd < 0) {
        return ReadResult::failed(closed_port_error());
    }
    for (;;) {
        int error_number = 0;
        // The descriptor is blocking with VMIN and VTIME at 0, where a read
        // of nothing also gives 0 bytes; only a look at the descriptor first
        // tells "nothing yet" from a hang-up.
        switch (wait_for(m_fd, POLLIN, std::chrono::milliseconds(0), error_number)) {
        case WaitOutcome::Ready:
            break;
        case WaitOutcome::TimedOut:
            return ReadResult::timed_out();
        case WaitOutcome::Failed:
            return ReadResult::failed(io_error_from_errno(error_number));
        }
        const ssize_t count = ::read(m_fd, buffer.data(), buffer.size());
        if (count >= 0) {
            // After poll reported the port ready, 0 bytes means hang-up: the
            // device is gone.
            return ReadResult::received(static_cast<std::size_t>(count));
        }
        if (errno != EINTR && errno != EAGAIN) {
            return ReadResult::failed(io_error_from_errno(errno));
        }
    }
}

std::expected<void, IoError> SerialPort::write_all(std::span<const std::uint8_t> bytes)
{
    if (m_fd < 0) {
        return std::unexpected(closed_port_error());
    }
    // The time-out counts from the last progress: a unit that takes bytes
    // slowly is waited for, one that takes none for 20 ms is not.
    while (!bytes.empty()) {
        int error_number = 0;
        switch (wait_for(m_fd, POLLOUT, kSerialTimeout, error_number)) {
        case WaitOutcome::Ready:
            break;
        case WaitOutcome::TimedOut:
            return std::unexpected(timed_out_error());
        case WaitOutcome::Failed:
            return std::unexpected(io_error_from_errno(error_number));
        }
        const ssize_t count = ::write(m_fd, bytes.data(), bytes.size());
        if (count < 0) {
            if (errno == EINTR || errno == EAGAIN) {
                continue;
            }
            return std::unexpected(io_error_from_errno(errno));
        }
        if (count == 0) {
            return std::unexpected(IoError{IoErrorKind::Other, "failed to write whole buffer"});
        }
        bytes = bytes.subspan(static_cast<std::size_t>(count));
    }
    return {};
}

std::expected<void, IoError> SerialPort::flush()
{
    if (m_fd < 0) {
        return std::unexpected(closed_port_error());
    }
    // tcdrain would wait as long as the device holds bytes back, which a
    // unit that stays attached but stops taking data does for ever. So the
    // queue is watched instead, and the wait ends when it stops shrinking.
    // The decision to give up is taken only right after a fresh look, so a
    // worker that was not scheduled for a while does not mistake that for a
    // stall.
    auto queued = output_queue_length(m_fd);
    auto stall_deadline = std::chrono::steady_clock::now() + kDrainStallLimit;
    while (queued && *queued > 0) {
        std::this_thread::sleep_for(time_on_the_line(*queued));
        const int before = *queued;
        queued = output_queue_length(m_fd);
        if (!queued) break;
        const auto now = std::chrono::steady_clock::now();
        if (*queued < before) {
            stall_deadline = now + kDrainStallLimit;
        } else if (now >= stall_deadline) {
            return std::unexpected(timed_out_error());
        }
    }
    if (!queued) return std::unexpected(queued.error());
    return {};
}

void SerialPort::close()
{
    if (m_fd < 0) {
        return;
    }
    release_device(m_fd);
    m_fd = -1;
}

} // namespace qel
