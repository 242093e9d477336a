// Who else may open what a save of presets.json makes beside it: the
// temporary file that takes the new text, and the lock file. A private
// presets file (0600) in folders that others can enter stays private while
// it is saved, and others cannot open its lock either: whoever opens the
// lock can take a lock of their own on it (even a shared one, through a
// descriptor opened for reading) and hold every save up.
//
// Tests run as root, which passes every permission check: the other user's
// side runs in a child process as nobody (65534, group nogroup, no other
// group). The saves run in a child process too, under the umask 022 that
// leaves a new file readable by all, as most users' is. The folders are
// open to all (0755), as folders made under that umask are.
#include "model/presets_file.h"
#include "model/presets_on_disk.h"
#include "support/main_loop_wait.h"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <grp.h>
#include <gtest/gtest.h>
#include <optional>
#include <ostream>
#include <poll.h>
#include <string>
#include <string_view>
#include <sys/file.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace qel::ui {
namespace {

namespace fs = std::filesystem;

constexpr uid_t kNobody = 65534;
constexpr gid_t kNoGroup = 65534;
// The exit status of a child that could not become nobody, or failed
// otherwise before it could tell anything.
constexpr int kChildFailed = 100;

void writeText(const fs::path& path, const std::string& text)
{
    std::ofstream(path, std::ios::binary) << text;
}

// A file's permission bits, written as chmod takes them ("0600"); "none"
// when there is no file.
std::string permissionsOf(const fs::path& path)
{
    struct stat status {};
    if (stat(path.c_str(), &status) != 0) return "none";
    char text[8];
    std::snprintf(text, sizeof text, "%04o", status.st_mode & 07777);
    return text;
}

// A presets file with one preset whose settings hold a note of `bytes`.
std::string presetsFileOf(std::size_t bytes)
{
    return encodePresetsFile({{"Large", PresetSettings(Json{{"note", std::string(bytes, 'n')}})}},
                             std::chrono::system_clock::now());
}

// The exit status of a child once it has ended; kChildFailed when it did
// not exit by itself.
int exitStatusOf(pid_t child)
{
    int status = 0;
    if (child < 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status)) return kChildFailed;
    return WEXITSTATUS(status);
}

// Starts a child process that becomes the user nobody and then ends with
// what `body` returns.
pid_t startAsNobody(const std::function<int()>& body)
{
    const pid_t child = fork();
    if (child != 0) return child;
    if (setgroups(0, nullptr) != 0 || setgid(kNoGroup) != 0 || setuid(kNobody) != 0)
        _exit(kChildFailed);
    _exit(body());
}

// Saves `saves` changes to the presets file at `file` in a child process,
// under the umask 022; true when every one reached the file.
bool savedInAnotherProcess(const fs::path& file, int saves)
{
    const pid_t child = fork();
    if (child == 0) {
        umask(022);
        PresetsOnDisk disk(file);
        disk.load();
        for (int number = 0; number < saves; ++number) {
            const Preset preset{"Saved " + std::to_string(number), PresetSettings()};
            if (disk.save(PresetChange::add(preset), std::chrono::system_clock::now()).failure)
                _exit(1);
        }
        _exit(0);
    }
    return exitStatusOf(child) == 0;
}

// How far another user came with a file.
enum class Reach {
    Refused, // it could not be opened: EACCES
    Locked,  // it was opened for reading, and a shared lock taken on it
    Other,   // anything else
};

std::ostream& operator<<(std::ostream& out, Reach reach)
{
    switch (reach) {
    case Reach::Refused:
        return out << "refused";
    case Reach::Locked:
        return out << "locked";
    case Reach::Other:
        return out << "neither refused nor locked";
    }
    return out;
}

// What nobody achieves with the lock file at `path`.
Reach nobodyLocks(const fs::path& path)
{
    const pid_t child = startAsNobody([&path] {
        const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) return errno == EACCES ? 0 : 2;
        return flock(fd, LOCK_SH | LOCK_NB) == 0 ? 1 : 2;
    });
    switch (exitStatusOf(child)) {
    case 0:
        return Reach::Refused;
    case 1:
        return Reach::Locked;
    default:
        return Reach::Other;
    }
}

// What another user achieved with the temporary files a folder held.
struct Tries {
    int seen = 0;   // temporary files whose creation they saw
    int opened = 0; // of those, the ones they could open for reading
};

// Another user (nobody) who watches a folder, as it happens (inotify), for
// the temporary file of a save, and tries to open it for reading as soon as
// it is created, until told to stop.
class TemporaryFileWatcher {
public:
    // Returns once the watch is set.
    explicit TemporaryFileWatcher(const fs::path& folder)
    {
        int ready[2];
        int stopping[2];
        int report[2];
        if (pipe2(ready, O_CLOEXEC) != 0 || pipe2(stopping, O_CLOEXEC) != 0 ||
            pipe2(report, O_CLOEXEC) != 0)
            throw std::runtime_error("no pipe");
        m_child = startAsNobody([&] {
            close(ready[0]);
            close(stopping[1]);
            close(report[0]);
            return watch(folder, ready[1], stopping[0], report[1]);
        });
        close(ready[1]);
        close(stopping[0]);
        close(report[1]);
        m_stop = stopping[1];
        m_report = report[0];
        char byte = 0;
        const bool watching = read(ready[0], &byte, 1) == 1;
        close(ready[0]);
        if (!watching) {
            stop();
            throw std::runtime_error("the other user could not watch " + folder.string());
        }
    }
    ~TemporaryFileWatcher() { stop(); }

    // What the other user achieved; nothing when they could not tell.
    std::optional<Tries> stop()
    {
        if (m_child <= 0) return std::nullopt;
        close(m_stop);
        Tries tries;
        const bool told = read(m_report, &tries, sizeof tries) == sizeof tries;
        close(m_report);
        const bool ended = exitStatusOf(m_child) == 0;
        m_child = 0;
        if (!told || !ended) return std::nullopt;
        return tries;
    }

private:
    // The child's side: tells `ready` once it watches, tries to open every
    // temporary file created until `stop` is closed (or a deadline passes),
    // and writes what it achieved to `report`.
    static int watch(const fs::path& folder, int ready, int stop, int report)
    {
        const int events = inotify_init1(IN_CLOEXEC);
        if (events < 0 || inotify_add_watch(events, folder.c_str(), IN_CREATE) < 0)
            return kChildFailed;
        if (write(ready, "w", 1) != 1) return kChildFailed;
        Tries tries;
        const auto deadline = std::chrono::steady_clock::now() + 6 * test::kDefaultLimit;
        for (;;) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            pollfd waiting[] = {{events, POLLIN, 0}, {stop, POLLIN, 0}};
            if (left.count() <= 0 || poll(waiting, 2, static_cast<int>(left.count())) < 0)
                return kChildFailed;
            // The events first: those of the last save may still wait when
            // the stop comes.
            if ((waiting[0].revents & POLLIN) != 0) {
                tryToOpen(events, folder, tries);
            } else if (waiting[1].revents != 0) {
                break;
            }
        }
        return write(report, &tries, sizeof tries) == sizeof tries ? 0 : kChildFailed;
    }

    static void tryToOpen(int events, const fs::path& folder, Tries& tries)
    {
        alignas(inotify_event) char buffer[4096];
        const ssize_t length = read(events, buffer, sizeof buffer);
        for (ssize_t at = 0; at < length;) {
            const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
            if (event->len > 0 && std::string_view(event->name) == "presets.json.tmp") {
                ++tries.seen;
                const int fd = open((folder / event->name).c_str(), O_RDONLY | O_CLOEXEC);
                if (fd >= 0) {
                    ++tries.opened;
                    close(fd);
                }
            }
            at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
        }
    }

    pid_t m_child = 0;
    int m_stop = -1;
    int m_report = -1;
};

class PresetsFileAccess : public ::testing::Test {
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/qel-access-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        root = pattern;
        file = root / "data" / "com.quorel.qel_app" / "presets.json";
    }
    void TearDown() override { fs::remove_all(root); }

    // The data folder and the dotfiles folder, empty, and open to all, as
    // are the folders above them.
    void freshFolders()
    {
        for (const fs::path& folder : {root / "data", root / "dotfiles"})
            fs::remove_all(folder);
        for (const fs::path& folder :
             {root, root / "data", file.parent_path(), root / "dotfiles"}) {
            fs::create_directories(folder);
            fs::permissions(folder, fs::perms(0755));
        }
    }

    fs::path root;
    fs::path file;
};

// A private presets file (0600): while it is saved, another user who
// watches its folder for the temporary file and opens it as soon as it is
// created never manages to, also when presets.json is a link into a
// dotfiles folder. The file is large, so that writing it takes long enough
// for them to come in while the temporary file was open to all. The file
// stays private.
TEST_F(PresetsFileAccess, AnotherUserNeverOpensThePrivateFilesTemporaryFile)
{
    constexpr int kSaves = 5;
    const struct {
        const char* what;
        bool linked;
    } cases[] = {{"in the data folder", false}, {"through a link into dotfiles", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        freshFolders();
        const fs::path target = c.linked ? root / "dotfiles" / "presets.json" : file;
        writeText(target, presetsFileOf(4 << 20));
        fs::permissions(target, fs::perms(0600));
        if (c.linked) fs::create_symlink(target, file);

        TemporaryFileWatcher otherUser(target.parent_path());
        EXPECT_TRUE(savedInAnotherProcess(file, kSaves));
        const std::optional<Tries> tries = otherUser.stop();
        ASSERT_TRUE(tries) << "the other user could not tell";
        EXPECT_GT(tries->seen, 0) << "the other user never saw the temporary file";
        EXPECT_EQ(tries->opened, 0) << "opened " << tries->opened << " of " << tries->seen;
        EXPECT_EQ(permissionsOf(target), "0600");
    }
}

// After a save the lock file is there, and another user can open it (and
// lock it) only when the presets file is open to them. A lock file that was
// there keeps its permissions; with no presets file yet, the file and its
// lock get what a new file gets.
TEST_F(PresetsFileAccess, ALockFileMadeForASaveIsNoMoreOpenThanThePresetsFile)
{
    const fs::path lock = file.string() + ".lock";
    const struct {
        const char* what;
        std::optional<mode_t> file; // before the save; none: no file yet
        std::optional<mode_t> lock; // before the save; none: no lock file yet
        const char* fileAfter;
        const char* lockAfter;
        Reach otherUser; // what another user achieves with the lock after the save
    } cases[] = {
        {"a private file", 0600, {}, "0600", "0600", Reach::Refused},
        {"a file that others may read", 0644, {}, "0644", "0644", Reach::Locked},
        {"no file yet", {}, {}, "0644", "0644", Reach::Locked},
        {"a lock that others may open, of a private file", 0600, 0644, "0600", "0644",
         Reach::Locked},
        {"a private lock of a file that others may read", 0644, 0600, "0644", "0600",
         Reach::Refused},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        freshFolders();
        if (c.file) {
            writeText(file, presetsFileOf(16));
            fs::permissions(file, fs::perms(*c.file));
        }
        if (c.lock) {
            writeText(lock, "");
            fs::permissions(lock, fs::perms(*c.lock));
        }
        ASSERT_TRUE(savedInAnotherProcess(file, 1));
        EXPECT_EQ(permissionsOf(file), c.fileAfter);
        EXPECT_EQ(permissionsOf(lock), c.lockAfter);
        EXPECT_EQ(nobodyLocks(lock), c.otherUser);
    }
}

} // namespace
} // namespace qel::ui
