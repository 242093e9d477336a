// I/O thread only (blocking system calls), except setFolderSyncCall.
#include "model/durable_file.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace qel::ui {
namespace {

std::atomic<FolderSyncCall> g_folderSync = ::fsync;

// Symbolic links followed at most, as the kernel does (MAXSYMLINKS).
constexpr int kMaxLinks = 40;
// Backup names tried at most before giving up.
constexpr int kMaxBackups = 100000;

std::string systemText(int error_number)
{
    char buffer[256];
    // The GNU strerror_r, which returns the text (not always in the buffer).
    return strerror_r(error_number, buffer, sizeof buffer);
}

// Closes the descriptor when it goes out of scope, for early exits.
class Descriptor {
public:
    explicit Descriptor(int fd) : m_fd(fd) {}
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    ~Descriptor()
    {
        if (m_fd >= 0) ::close(m_fd);
    }

    int get() const { return m_fd; }
    bool isOpen() const { return m_fd >= 0; }

    // Closes now and reports the result: a delayed write error can surface
    // only here.
    int close() { return ::close(std::exchange(m_fd, -1)); }

    // Hands the descriptor over, to be closed by its new owner.
    int release() { return std::exchange(m_fd, -1); }

private:
    int m_fd;
};

// What a file type is called in a message.
std::string kindOf(mode_t mode)
{
    if (S_ISDIR(mode)) return "a folder";
    if (S_ISFIFO(mode)) return "a named pipe";
    if (S_ISSOCK(mode)) return "a socket";
    if (S_ISCHR(mode) || S_ISBLK(mode)) return "a device";
    return "not a regular file";
}

void writeAll(int fd, std::string_view bytes, const std::string& path)
{
    while (!bytes.empty()) {
        const ssize_t written = ::write(fd, bytes.data(), bytes.size());
        if (written < 0) {
            if (errno == EINTR) continue;
            throw FileError("cannot write", path, errno);
        }
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
}

// Reads on until the end, or until `sink`, which takes the bytes, answers
// false.
template <typename Sink>
void readAll(int fd, const std::string& path, Sink sink)
{
    char buffer[65536];
    for (;;) {
        const ssize_t count = ::read(fd, buffer, sizeof buffer);
        if (count < 0) {
            if (errno == EINTR) continue;
            throw FileError("cannot read", path, errno);
        }
        if (count == 0 || !sink(std::string_view(buffer, static_cast<std::size_t>(count)))) return;
    }
}

void syncAndClose(Descriptor& file, const std::string& path)
{
    if (::fsync(file.get()) != 0) throw FileError("cannot flush to disk", path, errno);
    if (file.close() != 0) throw FileError("cannot write", path, errno);
}

std::optional<FileError> syncFolder(const std::string& folder)
{
    Descriptor handle(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!handle.isOpen()) return FileError("cannot open folder", folder, errno);
    if (g_folderSync.load()(handle.get()) == 0 || errno == EINVAL || errno == ENOTSUP)
        return std::nullopt;
    return FileError("cannot flush to disk", folder, errno);
}

// Where the new bytes go before the rename: one name, so that a save cut
// short leaves one file at most.
std::string temporaryName(const std::string& path)
{
    return path + ".tmp";
}

// Permission bits: the owner's only, and what a new file gets (less the
// umask).
constexpr mode_t kOwnerOnly = 0600;
constexpr mode_t kNewFile = 0666;

// The temporary file, new and empty, created with `permissions` (less the
// umask) in the open itself, so that it is never open to more. What a save
// cut short left there is removed first; so is a link or a hard link that
// someone planted there, so that the bytes never go through it to another
// file.
Descriptor createTemporary(const std::string& name, mode_t permissions)
{
    if (::unlink(name.c_str()) != 0 && errno != ENOENT)
        throw FileError("cannot remove", name, errno);
    const int fd =
        ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, permissions);
    if (fd < 0) throw FileError("cannot create", name, errno);
    return Descriptor(fd);
}

std::string backupName(const std::string& path, int number)
{
    if (number == 1) return path + ".bak";
    return path + "." + std::to_string(number) + ".bak";
}

// A link fails with these where the file system has no hard links (or
// refuses one to this file); a copy does the job there.
bool linksUnavailable(int error_number)
{
    return error_number == EPERM || error_number == ENOTSUP || error_number == EXDEV ||
           error_number == EMLINK || error_number == ENOSYS;
}

// Copies the file to `name` unless that exists; false when it does.
bool copyExclusively(const std::string& path, const std::string& name)
{
    Descriptor source(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!source.isOpen()) throw FileError("cannot open", path, errno);
    Descriptor copy(::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
    if (!copy.isOpen()) {
        if (errno == EEXIST) return false;
        throw FileError("cannot create", name, errno);
    }
    try {
        readAll(source.get(), path, [&](std::string_view bytes) {
            writeAll(copy.get(), bytes, name);
            return true;
        });
        syncAndClose(copy, name);
    } catch (const FileError&) {
        ::unlink(name.c_str());
        throw;
    }
    return true;
}

// As many bytes as there are, up to `room`: less only at the end.
std::size_t readUpTo(int fd, char* into, std::size_t room, const std::string& path)
{
    std::size_t filled = 0;
    while (filled < room) {
        const ssize_t count = ::read(fd, into + filled, room - filled);
        if (count < 0) {
            if (errno == EINTR) continue;
            throw FileError("cannot read", path, errno);
        }
        if (count == 0) break;
        filled += static_cast<std::size_t>(count);
    }
    return filled;
}

bool sameContent(const std::string& first, const std::string& second)
{
    Descriptor one(::open(first.c_str(), O_RDONLY | O_CLOEXEC));
    Descriptor other(::open(second.c_str(), O_RDONLY | O_CLOEXEC));
    if (!one.isOpen() || !other.isOpen()) return false;
    static constexpr std::size_t kPiece = 65536;
    std::string ones(kPiece, '\0');
    std::string others(kPiece, '\0');
    for (;;) {
        const std::size_t count = readUpTo(one.get(), ones.data(), kPiece, first);
        if (readUpTo(other.get(), others.data(), kPiece, second) != count ||
            std::memcmp(ones.data(), others.data(), count) != 0)
            return false;
        if (count < kPiece) return true;
    }
}

// Whether the file `kept` holds the bytes of the file at `path`: it is the
// same file (a hard link made by an earlier backup), or a file of the same
// size and bytes (a copy).
bool holdsSameBytes(const std::string& kept, const std::string& path)
{
    struct stat keptStatus {};
    struct stat pathStatus {};
    if (::lstat(kept.c_str(), &keptStatus) != 0 || !S_ISREG(keptStatus.st_mode) ||
        ::stat(path.c_str(), &pathStatus) != 0)
        return false;
    if (keptStatus.st_dev == pathStatus.st_dev && keptStatus.st_ino == pathStatus.st_ino)
        return true;
    return keptStatus.st_size == pathStatus.st_size && sameContent(kept, path);
}

} // namespace

FileError::FileError(const std::string& action, std::string path, int error_number)
    : FileError(action, std::move(path), error_number, systemText(error_number), {})
{
}

FileError::FileError(const std::string& action, std::string path, int error_number,
                     std::string reason, std::string standsThere)
    : std::runtime_error(action + " " + path + ": " + reason), m_path(std::move(path)),
      m_errorNumber(error_number), m_reason(std::move(reason)),
      m_standsThere(std::move(standsThere))
{
}

FileError FileError::notAFile(const std::string& action, std::string path, std::string what)
{
    return FileError(action, std::move(path), 0, "it is " + what + ", not a file", what);
}

FileForReading FileForReading::open(const std::string& path, std::size_t maxBytes)
{
    // Not blocking: opening a named pipe for reading would otherwise wait
    // for a writer, and start-up with it.
    Descriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    struct stat status {};
    if (!file.isOpen()) {
        // No file there, also when a folder on the way is missing or is a file.
        if (errno == ENOENT || errno == ENOTDIR) return {Status::Missing, -1, path, maxBytes};
        const int error_number = errno;
        // A socket cannot be opened at all.
        if (error_number == ENXIO && ::stat(path.c_str(), &status) == 0)
            throw FileError::notAFile("cannot read", path, kindOf(status.st_mode));
        throw FileError("cannot open", path, error_number);
    }
    if (::fstat(file.get(), &status) != 0) throw FileError("cannot read", path, errno);
    if (!S_ISREG(status.st_mode))
        throw FileError::notAFile("cannot read", path, kindOf(status.st_mode));
    if (static_cast<std::size_t>(status.st_size) > maxBytes)
        return {Status::TooLarge, -1, path, maxBytes};
    return {Status::Open, file.release(), path, maxBytes};
}

FileForReading::FileForReading(Status status, int fd, std::string path, std::size_t maxBytes)
    : m_status(status), m_fd(fd), m_path(std::move(path)), m_maxBytes(maxBytes)
{
}

FileForReading::FileForReading(FileForReading&& other) noexcept
    : m_status(other.m_status), m_fd(std::exchange(other.m_fd, -1)),
      m_path(std::move(other.m_path)), m_maxBytes(other.m_maxBytes), m_read(other.m_read)
{
}

FileForReading::~FileForReading()
{
    if (m_fd >= 0) ::close(m_fd);
}

std::size_t FileForReading::read(char* into, std::size_t room)
{
    if (m_status != Status::Open) return 0;
    for (;;) {
        const ssize_t count = ::read(m_fd, into, room);
        if (count < 0) {
            if (errno == EINTR) continue;
            throw FileError("cannot read", m_path, errno);
        }
        m_read += static_cast<std::size_t>(count);
        if (m_read <= m_maxBytes) return static_cast<std::size_t>(count);
        m_status = Status::TooLarge;
        return 0;
    }
}

void FileForReading::rewind()
{
    if (m_status != Status::Open) return;
    if (::lseek(m_fd, 0, SEEK_SET) != 0) throw FileError("cannot read", m_path, errno);
    m_read = 0;
}

std::optional<mode_t> filePermissions(const std::string& path)
{
    struct stat status {};
    if (::stat(path.c_str(), &status) == 0) return status.st_mode & 07777;
    if (errno == ENOENT) return std::nullopt;
    return kOwnerOnly;
}

std::string finalTarget(const std::string& path)
{
    std::string target = path;
    for (int followed = 0; followed <= kMaxLinks; ++followed) {
        struct stat status {};
        if (::lstat(target.c_str(), &status) != 0 || !S_ISLNK(status.st_mode)) return target;
        char pointsTo[PATH_MAX];
        const ssize_t length = ::readlink(target.c_str(), pointsTo, sizeof pointsTo - 1);
        if (length < 0) throw FileError("cannot follow the link", target, errno);
        const std::string next(pointsTo, static_cast<std::size_t>(length));
        target = next.starts_with('/') ? next : parentFolder(target) + "/" + next;
    }
    throw FileError("cannot follow the link", path, ELOOP);
}

std::string parentFolder(const std::string& path)
{
    const auto slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

void createFolders(const std::string& path)
{
    for (std::size_t end = path.find('/', 1);; end = path.find('/', end + 1)) {
        const std::string folder = path.substr(0, end);
        if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
            throw FileError("cannot create folder", folder, errno);
        if (end == std::string::npos) break;
    }
    // Something else may stand where the folder should be.
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0) throw FileError("cannot create folder", path, errno);
    if (!S_ISDIR(status.st_mode)) throw FileError("cannot create folder", path, ENOTDIR);
}

std::optional<FileError> replaceFileDurably(const std::string& path, std::string_view bytes)
{
    const std::string temporary = temporaryName(path);
    // Another user who opened the temporary file while it was open to them
    // could read every byte written to it later through that descriptor: a
    // file that is there (it may be private) is written owner-only, and
    // opened up to its own bits only once the new text is all in. With no
    // file yet nothing private exists, and the new one is made as any new
    // file is.
    const std::optional<mode_t> kept = filePermissions(path);
    Descriptor file = createTemporary(temporary, kept ? kOwnerOnly : kNewFile);
    try {
        writeAll(file.get(), bytes, temporary);
        // Before the flush, which makes the bits durable with the bytes. A
        // file system that keeps no permission bits refuses them, and the
        // file is then as that file system makes every file.
        if (kept) ::fchmod(file.get(), *kept);
        syncAndClose(file, temporary);
        if (::rename(temporary.c_str(), path.c_str()) != 0)
            throw FileError("cannot replace", path, errno);
    } catch (const FileError&) {
        ::unlink(temporary.c_str());
        throw;
    }
    return syncFolder(parentFolder(path));
}

std::string nextBackupName(const std::string& path)
{
    for (int number = 1; number <= kMaxBackups; ++number) {
        const std::string name = backupName(path, number);
        struct stat status {};
        if ((::lstat(name.c_str(), &status) != 0 && errno == ENOENT) || holdsSameBytes(name, path))
            return name;
    }
    return backupName(path, kMaxBackups + 1);
}

std::string keepBackup(const std::string& path)
{
    for (int number = 1; number <= kMaxBackups; ++number) {
        const std::string name = backupName(path, number);
        if (!holdsSameBytes(name, path) && ::link(path.c_str(), name.c_str()) != 0) {
            if (errno == EEXIST) continue;
            if (!linksUnavailable(errno)) throw FileError("cannot keep a backup as", name, errno);
            if (!copyExclusively(path, name)) continue;
        }
        if (std::optional<FileError> unsynced = syncFolder(parentFolder(name))) throw *unsynced;
        return name;
    }
    throw FileError("cannot keep a backup of", path, EEXIST);
}

void setFolderSyncCall(FolderSyncCall call)
{
    g_folderSync.store(call);
}

} // namespace qel::ui
