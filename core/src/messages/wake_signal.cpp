// The eventfd behind WakeSignal. Any thread; the kernel orders the writes and
// reads of the counter.
#include "messages/wake_signal.h"

#include <cerrno>
#include <cstdint>
#include <sys/eventfd.h>
#include <system_error>
#include <unistd.h>

namespace qel {

WakeSignal::WakeSignal() : m_fd(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK))
{
    if (m_fd < 0) throw std::system_error(errno, std::generic_category(), "eventfd");
}

WakeSignal::~WakeSignal()
{
    ::close(m_fd);
}

void WakeSignal::raise() const
{
    // Adding to the counter cannot block or fail short of 2^64 - 2 raises
    // without a lower in between; EINTR does not apply to eventfd writes.
    const std::uint64_t one = 1;
    [[maybe_unused]] const auto written = ::write(m_fd, &one, sizeof one);
}

void WakeSignal::lower() const
{
    // Reading resets the counter to 0; EAGAIN means it was already lowered.
    std::uint64_t count = 0;
    [[maybe_unused]] const auto read = ::read(m_fd, &count, sizeof count);
}

} // namespace qel
