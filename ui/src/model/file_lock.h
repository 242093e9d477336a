// ExclusiveFileLock: an advisory lock (flock) on a lock file, held from
// construction to destruction, that every process saving the same file takes
// first, so that their saves never overlap. The lock file is created when
// missing and never removed: a process that removed it could let a third one
// lock a new file of that name while a second still holds the old one. Any
// thread; it blocks until the lock is had (another process holds it only
// for the length of one save).
#pragma once

#include <string>

namespace qel::ui {

class ExclusiveFileLock {
public:
    // Throws FileError (durable_file.h) when the lock file cannot be opened.
    explicit ExclusiveFileLock(const std::string& path);
    ~ExclusiveFileLock();

    ExclusiveFileLock(const ExclusiveFileLock&) = delete;
    ExclusiveFileLock& operator=(const ExclusiveFileLock&) = delete;

private:
    int m_fd;
};

} // namespace qel::ui
