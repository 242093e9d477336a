// I/O thread only (blocking system calls).
#include "model/durable_file.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace qel::ui {
namespace {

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

private:
    int m_fd;
};

std::string parentFolder(const std::string& path)
{
    const auto slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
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

void writeAndSync(const std::string& path, std::string_view bytes)
{
    Descriptor file(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666));
    if (!file.isOpen()) throw FileError("cannot create", path, errno);
    writeAll(file.get(), bytes, path);
    if (::fsync(file.get()) != 0) throw FileError("cannot flush to disk", path, errno);
    if (file.close() != 0) throw FileError("cannot write", path, errno);
}

void syncFolder(const std::string& folder)
{
    Descriptor handle(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!handle.isOpen()) throw FileError("cannot open folder", folder, errno);
    if (::fsync(handle.get()) != 0) throw FileError("cannot flush to disk", folder, errno);
}

} // namespace

FileError::FileError(const std::string& action, std::string path, int error_number)
    : std::runtime_error(action + " " + path + ": " + systemText(error_number)),
      m_path(std::move(path)), m_reason(systemText(error_number))
{
}

std::optional<std::string> readWholeFile(const std::string& path)
{
    // Not blocking: opening a named pipe for reading would otherwise wait
    // for a writer, and start-up with it.
    Descriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    if (!file.isOpen()) {
        // No file there, also when a folder on the way is missing or is a file.
        if (errno == ENOENT || errno == ENOTDIR) return std::nullopt;
        throw FileError("cannot open", path, errno);
    }
    struct stat status {};
    if (::fstat(file.get(), &status) != 0) throw FileError("cannot read", path, errno);
    if (!S_ISREG(status.st_mode)) throw FileError("cannot read", path, EINVAL);
    std::string bytes;
    char buffer[16384];
    for (;;) {
        const ssize_t count = ::read(file.get(), buffer, sizeof buffer);
        if (count < 0) {
            if (errno == EINTR) continue;
            throw FileError("cannot read", path, errno);
        }
        if (count == 0) break;
        bytes.append(buffer, static_cast<std::size_t>(count));
    }
    return bytes;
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

void replaceFileDurably(const std::string& path, std::string_view bytes)
{
    const std::string temporary = path + ".tmp";
    try {
        writeAndSync(temporary, bytes);
        if (::rename(temporary.c_str(), path.c_str()) != 0)
            throw FileError("cannot replace", path, errno);
    } catch (const FileError&) {
        ::unlink(temporary.c_str());
        throw;
    }
    syncFolder(parentFolder(path));
}

} // namespace qel::ui
