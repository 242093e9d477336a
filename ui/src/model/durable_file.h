// Reading a file from start to end, crash-safe whole-file replacement and
// backups that never replace each other, for the I/O thread (blocking
// calls: never on the main thread). A replaced file is either the old one
// or the complete new one after a crash or a power loss: the new bytes go
// to a temporary file beside it, reach the disk (fsync), are renamed over
// the file, and the rename itself is made durable by syncing the folder.
//
// The temporary file has one name, the file's + ".tmp", so that a save cut
// short (a crash, a kill) leaves at most that one file, which the next save
// replaces. Only one process at a time may replace a given file: the one
// that holds its lock (file_lock.h).
#pragma once

#include <cstddef>
#include <limits>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <sys/types.h>

namespace qel::ui {

// A failed file operation: what was attempted, on which path, and why: the
// system's description, or, when something other than a file stands where
// a file should be, what stands there.
class FileError : public std::runtime_error {
public:
    FileError(const std::string& action, std::string path, int error_number);

    // What stands at `path` is not a file: `what` says what it is ("a
    // folder", "a named pipe").
    static FileError notAFile(const std::string& action, std::string path, std::string what);

    const std::string& path() const { return m_path; }
    const std::string& reason() const { return m_reason; }
    // The system's error number; 0 when something other than a file stands
    // at the path.
    int errorNumber() const { return m_errorNumber; }
    // What stands at the path instead of a file; empty when the system's
    // description is the reason.
    const std::string& standsThere() const { return m_standsThere; }

private:
    FileError(const std::string& action, std::string path, int error_number, std::string reason,
              std::string standsThere);

    std::string m_path;
    int m_errorNumber;
    std::string m_reason;
    std::string m_standsThere;
};

// A file opened to be read from start to end, in pieces.
class FileForReading {
public:
    enum class Status { Missing, TooLarge, Open };

    // The file at `path`, unless there is none there or it holds more than
    // `maxBytes`. Throws FileError when it cannot be read, also when what
    // stands there is not a file.
    static FileForReading open(const std::string& path,
                               std::size_t maxBytes = std::numeric_limits<std::size_t>::max());

    FileForReading(FileForReading&& other) noexcept;
    FileForReading& operator=(FileForReading&&) = delete;
    FileForReading(const FileForReading&) = delete;
    ~FileForReading();

    Status status() const { return m_status; }

    // Up to `room` more bytes at `into`; 0 at the end, and also when the
    // file has grown beyond `maxBytes` meanwhile, which makes the status
    // TooLarge. Throws FileError.
    std::size_t read(char* into, std::size_t room);

    // Back to the start of the file.
    void rewind();

private:
    FileForReading(Status status, int fd, std::string path, std::size_t maxBytes);

    Status m_status;
    int m_fd;
    std::string m_path;
    std::size_t m_maxBytes;
    std::size_t m_read = 0;
};

// The permission bits of the file at `path` (through links), which its
// replacement keeps and the files made for it never exceed; none when there
// is no file. A file that cannot be looked at may be private: it counts as
// the owner's only (0600).
std::optional<mode_t> filePermissions(const std::string& path);

// The path that a file operation on `path` ends at: the file that a symbolic
// link there points to (through further links), or `path` itself.
std::string finalTarget(const std::string& path);

// The folder that holds `path`.
std::string parentFolder(const std::string& path);

// Creates the folder and any missing parents, readable by the user only.
void createFolders(const std::string& path);

// Replaces the file at `path` (not a link: see finalTarget) with `bytes`,
// keeping its permission bits. The new bytes go to a temporary file that is
// the owner's only until they are all in, and only then takes the file's
// bits, so that no one whom a private file keeps out can open its next
// content on the way. A file that does not exist yet gets what a new file
// gets (0666 less the umask): nothing private exists yet. The caller holds
// the file's lock. Whatever stands at the temporary name (left by a save
// cut short, or a link planted there) is removed, never written through.
// Throws FileError while the file keeps its previous content (the temporary
// file is then removed). Once the file holds the new bytes there is nothing
// left to undo: a folder that could not be synced is returned instead. A
// file system that does not sync folders at all (EINVAL, ENOTSUP) has
// nothing more to offer, and counts as synced.
[[nodiscard]] std::optional<FileError> replaceFileDurably(const std::string& path,
                                                          std::string_view bytes);

// Where keepBackup keeps the file at `path`: the backup that holds its
// bytes already, else the first backup name that is free: path + ".bak",
// then path + ".2.bak", path + ".3.bak", ...
std::string nextBackupName(const std::string& path);

// Keeps the file at `path` under nextBackupName, and returns that name. An
// earlier backup is never replaced, and the same bytes are never kept
// twice: a save that fails after its backup and is tried again finds them
// kept. A new backup is a hard link (no copy, the bytes exactly as they
// are), or, on a file system without hard links, a copy created
// exclusively. Made durable before it returns, so that the file may be
// replaced next.
std::string keepBackup(const std::string& path);

// The call that flushes a folder's entries to the disk: fsync. Tests put a
// file system that refuses it in its place.
using FolderSyncCall = int (*)(int folderDescriptor);
void setFolderSyncCall(FolderSyncCall call);

} // namespace qel::ui
