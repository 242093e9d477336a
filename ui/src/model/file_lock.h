// ExclusiveFileLock: an advisory lock (flock) on a lock file, held from
// construction to destruction, that every process saving the same file takes
// first, so that their saves never overlap. The lock file is created when
// missing and never removed: a process that removed it could let a third one
// lock a new file of that name while a second still holds the old one. Any
// thread; it blocks until the lock is had, sleeping in the kernel: another
// program may hold it for as long as it likes, which the caller can be told.
#pragma once

#include <functional>
#include <string>

namespace qel::ui {

class ExclusiveFileLock {
public:
    // Throws FileError (durable_file.h) when the lock file cannot be opened.
    // When another holds the lock, `whileWaiting` is called (on this
    // thread) before the wait begins.
    explicit ExclusiveFileLock(const std::string& path,
                               const std::function<void()>& whileWaiting = {});
    ~ExclusiveFileLock();

    ExclusiveFileLock(const ExclusiveFileLock&) = delete;
    ExclusiveFileLock& operator=(const ExclusiveFileLock&) = delete;

private:
    int m_fd;
};

} // namespace qel::ui
