// ExclusiveFileLock: an advisory lock (flock) on a lock file, held from
// construction to destruction, that every process saving the same file takes
// first, so that their saves never overlap. The lock file is created when
// missing and never removed: a process that removed it could let a third one
// lock a new file of that name while a second still holds the old one. Any
// thread; it blocks until the lock is had, sleeping in the kernel: another
// program may hold it for as long as it likes, which the caller can be told.
//
// Whoever can open the lock file can take a lock on it (even a shared one,
// through a descriptor opened for reading) and so hold every save up. A lock
// file created here therefore lets no one in whom the file it guards keeps
// out; one that exists already is used as it is, its permissions left to
// its owner.
#pragma once

#include <functional>
#include <string>

namespace qel::ui {

class ExclusiveFileLock {
public:
    // Locks `path`, the lock file of the file at `guarded`, which is beside
    // it. A lock file created here gets the guarded file's read and write
    // bits, or, while there is no such file yet, what a new file gets (0666
    // less the umask), as the file itself will. Throws FileError
    // (durable_file.h) when the lock file cannot be opened. When another
    // holds the lock, `whileWaiting` is called (on this thread) before the
    // wait begins.
    ExclusiveFileLock(const std::string& path, const std::string& guarded,
                      const std::function<void()>& whileWaiting = {});
    ~ExclusiveFileLock();

    ExclusiveFileLock(const ExclusiveFileLock&) = delete;
    ExclusiveFileLock& operator=(const ExclusiveFileLock&) = delete;

private:
    int m_fd;
};

} // namespace qel::ui
