// Any thread (blocking system calls).
#include "model/file_lock.h"

#include "model/durable_file.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace qel::ui {
namespace {

int openLockFile(const std::string& path)
{
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    if (fd >= 0) return fd;
    // A lock file that another user made may be readable only, which is
    // enough for a lock; a folder in its place is not.
    if (errno == EISDIR) throw FileError::notAFile("cannot lock", path, "a folder");
    const int error_number = errno;
    const int reading = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (reading < 0) throw FileError("cannot lock", path, error_number);
    return reading;
}

} // namespace

ExclusiveFileLock::ExclusiveFileLock(const std::string& path) : m_fd(openLockFile(path))
{
    while (::flock(m_fd, LOCK_EX) != 0) {
        if (errno == EINTR) continue;
        const int error_number = errno;
        ::close(m_fd);
        throw FileError("cannot lock", path, error_number);
    }
}

ExclusiveFileLock::~ExclusiveFileLock()
{
    // Closing lets the lock go.
    ::close(m_fd);
}

} // namespace qel::ui
