// Any thread (blocking system calls).
#include "model/file_lock.h"

#include "model/durable_file.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace qel::ui {
namespace {

// What a new lock file for the file at `guarded` is created with: the
// file's read and write bits, so that whoever the file keeps out cannot open
// the lock either. The lock is made as the file's replacement is (by this
// process, in the same folder), so that it has the same owner and group as
// the file once saved. No file yet: what the file will get, what a new file
// gets (less the umask).
mode_t lockFilePermissions(const std::string& guarded)
{
    return filePermissions(guarded).value_or(0666) & 0666;
}

// The lock file, created with `permissions` (less the umask) when missing;
// one that exists keeps its own.
int openLockFile(const std::string& path, mode_t permissions)
{
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, permissions);
    if (fd >= 0) return fd;
    // A lock file that another user made may be readable only, which is
    // enough for a lock; a folder in its place is not.
    if (errno == EISDIR) throw FileError::notAFile("cannot lock", path, "a folder");
    const int error_number = errno;
    const int reading = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (reading < 0) throw FileError("cannot lock", path, error_number);
    return reading;
}

// Takes the lock, waiting when `operation` is LOCK_EX; false when it is
// LOCK_EX | LOCK_NB and another holds it.
bool lock(int fd, int operation, const std::string& path)
{
    while (::flock(fd, operation) != 0) {
        if (errno == EINTR) continue;
        if (errno == EWOULDBLOCK && (operation & LOCK_NB) != 0) return false;
        const int error_number = errno;
        ::close(fd);
        throw FileError("cannot lock", path, error_number);
    }
    return true;
}

} // namespace

ExclusiveFileLock::ExclusiveFileLock(const std::string& path, const std::string& guarded,
                                     const std::function<void()>& whileWaiting)
    : m_fd(openLockFile(path, lockFilePermissions(guarded)))
{
    if (lock(m_fd, LOCK_EX | LOCK_NB, path)) return;
    if (whileWaiting) whileWaiting();
    lock(m_fd, LOCK_EX, path);
}

ExclusiveFileLock::~ExclusiveFileLock()
{
    // Closing lets the lock go.
    ::close(m_fd);
}

} // namespace qel::ui
