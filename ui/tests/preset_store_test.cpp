// The presets store and presets.json on disk: the data-folder rule, changes
// that show at once and reach the file in order, files that did not load
// whole and their backups, what stands where the file goes, saves that
// fail, other programs changing the file meanwhile (also another process
// saving at the same time), a symbolic link in place of the file, and a
// file system that does not sync folders. Every test works in a fresh
// temporary folder; the store's file work runs on the real I/O thread and
// comes back through the real GLib main loop. Tests run as root, which
// ignores permission bits, so failures are made with something in the way
// instead (a folder where a file goes, a file where a folder goes).
#include "model/data_folder.h"
#include "model/durable_file.h"
#include "model/preset_store.h"
#include "model/presets_on_disk.h"
#include "support/main_loop_wait.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <set>
#include <signal.h>
#include <sstream>
#include <sys/file.h>
#include <sys/inotify.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace qel::ui {
namespace {

namespace fs = std::filesystem;
using test::await;
using test::runUntil;
using Names = std::vector<std::string>;

std::string readText(const fs::path& path)
{
    std::ifstream file(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << file.rdbuf();
    return bytes.str();
}

void writeText(const fs::path& path, const std::string& text)
{
    std::ofstream(path, std::ios::binary) << text;
}

// A presets file's text holding presets with these names and empty
// settings.
std::string fileWith(const Names& names)
{
    std::vector<Preset> presets;
    for (const std::string& name : names)
        presets.push_back({name, PresetSettings()});
    return encodePresetsFile(presets, std::chrono::system_clock::now());
}

Names namesOf(const std::vector<Preset>& presets)
{
    Names names;
    for (const Preset& preset : presets)
        names.push_back(preset.name);
    return names;
}

Preset named(const std::string& name, int delay = 0)
{
    return {name, PresetSettings(Json{{"delayMs", delay}})};
}

// The file error a save failed with; none when it did not fail with one.
std::optional<FileError> fileErrorOf(const PresetSaveReport& report)
{
    if (!report.failure) return std::nullopt;
    try {
        std::rethrow_exception(report.failure);
    } catch (const FileError& error) {
        return error;
    } catch (...) {
        return std::nullopt;
    }
}

// Another process that holds a lock file's lock (flock) until let go.
class LockHolder {
public:
    explicit LockHolder(const std::string& path)
    {
        int ready[2];
        int release[2];
        if (pipe(ready) != 0 || pipe(release) != 0) throw std::runtime_error("no pipe");
        m_child = fork();
        if (m_child == 0) {
            close(ready[0]);
            close(release[1]);
            const int fd = open(path.c_str(), O_RDWR | O_CREAT, 0666);
            if (fd < 0 || flock(fd, LOCK_EX) != 0) _exit(1);
            char byte = 'L';
            if (write(ready[1], &byte, 1) != 1) _exit(1);
            // Holds the lock until the parent closes its end.
            while (read(release[0], &byte, 1) > 0) {
            }
            _exit(0);
        }
        close(ready[1]);
        close(release[0]);
        m_release = release[1];
        char byte = 0;
        if (read(ready[0], &byte, 1) != 1) throw std::runtime_error("the lock was not taken");
        close(ready[0]);
    }
    ~LockHolder() { letGo(); }

    void letGo()
    {
        if (m_child <= 0) return;
        close(m_release);
        waitpid(m_child, nullptr, 0);
        m_child = 0;
    }

private:
    pid_t m_child = 0;
    int m_release = -1;
};

// Follows, as it happens (inotify), how many files whose names start with
// `prefix` a folder holds, and waits until there is one.
class FilesNamed {
public:
    FilesNamed(const fs::path& folder, std::string prefix)
        : m_fd(inotify_init1(IN_CLOEXEC | IN_NONBLOCK)), m_folder(folder),
          m_prefix(std::move(prefix))
    {
        inotify_add_watch(m_fd, folder.c_str(), IN_CREATE | IN_DELETE | IN_MOVED_FROM);
    }
    ~FilesNamed() { close(m_fd); }

    // Counts them afresh, the changes told so far let go.
    void recount()
    {
        takeEvents();
        m_count = 0;
        for (const auto& entry : fs::directory_iterator(m_folder))
            m_count += entry.path().filename().string().starts_with(m_prefix);
    }

    // Waits until there is one; false at the deadline.
    bool waitForOne()
    {
        const auto deadline = std::chrono::steady_clock::now() + test::kDefaultLimit;
        for (takeEvents(); m_count == 0; takeEvents()) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            pollfd readable{m_fd, POLLIN, 0};
            if (left.count() <= 0 || poll(&readable, 1, static_cast<int>(left.count())) <= 0)
                return false;
        }
        return true;
    }

private:
    void takeEvents()
    {
        alignas(inotify_event) char events[4096];
        ssize_t length;
        while ((length = read(m_fd, events, sizeof events)) > 0) {
            for (ssize_t at = 0; at < length;) {
                const auto* event = reinterpret_cast<const inotify_event*>(events + at);
                if (event->len > 0 && std::string_view(event->name).starts_with(m_prefix))
                    m_count += (event->mask & IN_CREATE) != 0 ? 1 : -1;
                at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
            }
        }
    }

    int m_fd;
    fs::path m_folder;
    std::string m_prefix;
    int m_count = 0;
};

struct FailingSaves;

class PresetStoreTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/qel-presets-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        root = pattern;
        folder = root / "data" / "com.quorel.qel_app";
        file = folder / "presets.json";
    }
    void TearDown() override
    {
        setFolderSyncCall(::fsync);
        fs::remove_all(root);
    }

    std::unique_ptr<PresetStore> open() { return await(PresetStore::openIn(folder)); }

    // A store over a file that already holds `text`.
    std::unique_ptr<PresetStore> openOver(const std::string& text)
    {
        fs::create_directories(folder);
        writeText(file, text);
        return open();
    }

    Names fileNames() const { return namesOf(decodePresetsFile(readText(file)).presets); }

    // The files in the presets folder, by name.
    std::set<std::string> filesInFolder() const
    {
        std::set<std::string> names;
        for (const auto& entry : fs::directory_iterator(folder))
            names.insert(entry.path().filename());
        return names;
    }

    void keepsOneBackupThrough(const FailingSaves& c);

    // Runs `body` in a process of its own, started afresh from this test
    // program: with an I/O thread of its own and nothing of this process's
    // state, and none of its own left here (a file-size limit set there
    // stays there). Expects it to end normally with every check in `body`
    // passed; the checks that failed there are told here.
    void inFreshProcess(const std::function<void()>& body);

    fs::path root;
    fs::path folder;
    fs::path file;

private:
    // In the fresh process: runs `body`, writes its failed checks to
    // standard error and ends the process, with 0 when there were none.
    [[noreturn]] void checkedAndEnded(const std::function<void()>& body);
};

TEST(DataFolder, FollowsXdgDataHomeElseHome)
{
    struct Case {
        const char* xdg;
        const char* home;
        const char* folder; // null: no folder
    };
    const Case cases[] = {
        {"/xdg", "/home/u", "/xdg/com.quorel.qel_app"},
        {"", "/home/u", "/home/u/.local/share/com.quorel.qel_app"},
        {nullptr, "/home/u", "/home/u/.local/share/com.quorel.qel_app"},
        {"relative/share", "/home/u", "/home/u/.local/share/com.quorel.qel_app"},
        {"/xdg", nullptr, "/xdg/com.quorel.qel_app"},
        {nullptr, nullptr, nullptr},
        {"", "", nullptr},
        {nullptr, "home/u", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.xdg ? c.xdg : "(unset)") + " " + (c.home ? c.home : "(unset)"));
        const auto folder = dataFolder(c.xdg, c.home);
        if (c.folder == nullptr) {
            ASSERT_FALSE(folder);
            EXPECT_NE(folder.error().find("HOME"), std::string::npos);
        } else {
            ASSERT_TRUE(folder);
            EXPECT_EQ(*folder, c.folder);
        }
    }
}

TEST_F(PresetStoreTest, WithoutADataFolderSavingFailsClearly)
{
    const char* home = std::getenv("HOME");
    const std::string saved_home = home ? home : "";
    unsetenv("HOME");
    setenv("XDG_DATA_HOME", "", 1);
    std::unique_ptr<PresetStore> store = await(PresetStore::open());
    if (home) setenv("HOME", saved_home.c_str(), 1);
    unsetenv("XDG_DATA_HOME");

    EXPECT_TRUE(store->presets().empty());
    EXPECT_EQ(store->path(), "");
    const PresetSaveReport report = await(store->add(named("Stage")));
    ASSERT_TRUE(report.failure);
    try {
        std::rethrow_exception(report.failure);
    } catch (const std::runtime_error& error) {
        EXPECT_NE(std::string(error.what()).find("set HOME"), std::string::npos) << error.what();
    }
    EXPECT_EQ(namesOf(store->presets()), Names{"Stage"}) << "the list keeps the change";
    EXPECT_EQ(store->saveState(), PresetSaveState::Failed);
    EXPECT_TRUE(await(store->saveAgain()).failure);
}

// Each change shows in the list at once; the saves run one after the
// other, in order, and leave no temporary file behind.
TEST_F(PresetStoreTest, ChangesShowAtOnceAndReachTheFileInOrder)
{
    std::unique_ptr<PresetStore> store = open();
    EXPECT_EQ(store->path(), file.string());
    std::vector<int> finished;
    const auto tracked = [&finished](Future<PresetSaveReport> save, int number) -> Future<void> {
        const PresetSaveReport report = co_await std::move(save);
        EXPECT_FALSE(report.failure);
        EXPECT_FALSE(report.changedElsewhere);
        finished.push_back(number);
    };
    std::vector<Future<void>> saves;
    for (int number = 1; number <= 4; ++number)
        saves.push_back(tracked(store->add(named("P" + std::to_string(number))), number));
    saves.push_back(tracked(store->replace(1, named("P2 again", 7)), 5));
    saves.push_back(tracked(store->remove(0), 6));
    const Names expected = {"P2 again", "P3", "P4"};
    EXPECT_EQ(namesOf(store->presets()), expected);
    EXPECT_TRUE(runUntil([&] { return finished.size() == 6; }));
    EXPECT_EQ(finished, (std::vector<int>{1, 2, 3, 4, 5, 6}));
    EXPECT_EQ(namesOf(store->presets()), expected);
    EXPECT_EQ(fileNames(), expected);
    EXPECT_EQ(open()->presets(), store->presets());
    EXPECT_EQ(filesInFolder(), (std::set<std::string>{"presets.json", "presets.json.lock"}));
}

// A preset to replace or remove is found by what it was: at the position
// where the program saw it, else at its first place.
TEST(PresetChange, FindsThePresetByWhatItWas)
{
    const Preset a = named("A"), b = named("B"), c = named("C"), twin = named("A");
    struct Case {
        const char* what;
        PresetChange change;
        std::vector<Preset> before;
        std::vector<Preset> after;
    };
    const Case cases[] = {
        {"added at the end", PresetChange::add(c), {a, b}, {a, b, c}},
        {"replaced where it was seen", PresetChange::replace(2, twin, c), {a, b, twin}, {a, b, c}},
        {"replaced where it moved to", PresetChange::replace(0, a, c), {b, a}, {b, c}},
        {"replaced after it was removed: kept at the end",
         PresetChange::replace(0, a, c),
         {b},
         {b, c}},
        {"removed where it was seen", PresetChange::remove(1, twin), {a, twin, b}, {a, b}},
        {"removed where it moved to", PresetChange::remove(0, a), {b, a}, {b}},
        {"removed after it was removed", PresetChange::remove(0, a), {b}, {b}},
        {"a changed preset is another one",
         PresetChange::remove(0, a),
         {named("A", 3)},
         {named("A", 3)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<Preset> presets = c.before;
        c.change.applyTo(presets);
        EXPECT_EQ(presets, c.after);
    }
}

// Another program (or another instance) changed the file meanwhile: each
// change goes on top of what the file holds now, and the list shows it.
TEST_F(PresetStoreTest, ChangesGoOnTopOfWhatAnotherProgramSaved)
{
    std::unique_ptr<PresetStore> store = openOver(fileWith({"A", "B"}));

    writeText(file, fileWith({"X", "A", "B"}));
    PresetSaveReport report = await(store->add(named("C")));
    EXPECT_FALSE(report.failure);
    EXPECT_TRUE(report.changedElsewhere);
    EXPECT_FALSE(report.removedElsewhere);
    EXPECT_EQ(fileNames(), (Names{"X", "A", "B", "C"}));
    EXPECT_EQ(namesOf(store->presets()), fileNames());

    // A saved since, B moved to the front: the program's A (at 1) is found
    // where it is now.
    writeText(file, fileWith({"B", "Y", "X", "A", "C"}));
    report = await(store->replace(1, named("A changed", 4)));
    EXPECT_TRUE(report.changedElsewhere);
    EXPECT_EQ(fileNames(), (Names{"B", "Y", "X", "A changed", "C"}));
    EXPECT_EQ(namesOf(store->presets()), fileNames());

    // Nothing changed elsewhere this time.
    report = await(store->remove(0));
    EXPECT_FALSE(report.changedElsewhere);
    EXPECT_EQ(fileNames(), (Names{"Y", "X", "A changed", "C"}));

    // C removed elsewhere: removing it here too leaves it gone.
    writeText(file, fileWith({"Y", "X", "A changed"}));
    report = await(store->remove(3));
    EXPECT_TRUE(report.changedElsewhere);
    EXPECT_EQ(fileNames(), (Names{"Y", "X", "A changed"}));

    // The file removed elsewhere: its presets went with it, which the
    // report tells as such.
    fs::remove(file);
    report = await(store->add(named("Z")));
    EXPECT_TRUE(report.changedElsewhere);
    EXPECT_TRUE(report.removedElsewhere);
    EXPECT_EQ(fileNames(), Names{"Z"});
    EXPECT_EQ(namesOf(store->presets()), Names{"Z"});
    EXPECT_TRUE(report.backup.empty());
}

// Two processes store presets over and over at the same time: the file
// always parses, and in the end it holds every preset either stored.
TEST_F(PresetStoreTest, TwoProcessesSavingAtOnceLoseNothing)
{
    fs::create_directories(folder);
    constexpr int kStores = 60;
    std::vector<pid_t> children;
    for (const char* who : {"first", "second"}) {
        const pid_t child = fork();
        ASSERT_NE(child, -1);
        if (child == 0) {
            PresetsOnDisk disk(file);
            disk.load();
            for (int number = 0; number < kStores; ++number) {
                const SavedPresets saved = disk.save(
                    PresetChange::add(named(std::string(who) + " " + std::to_string(number))),
                    std::chrono::system_clock::now());
                if (saved.failure) _exit(2);
            }
            _exit(0);
        }
        children.push_back(child);
    }
    // Reads the file as a third program would while they store.
    int running = 2;
    int failed = 0;
    std::size_t reads = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (running > 0 && std::chrono::steady_clock::now() < deadline) {
        const std::string text = readText(file);
        if (!text.empty()) {
            ++reads;
            const LoadedPresets loaded = decodePresetsFile(text);
            EXPECT_TRUE(loaded.problem.clean()) << "read " << reads << ":\n" << text.substr(0, 200);
        }
        for (pid_t& child : children) {
            int status = 0;
            if (child > 0 && waitpid(child, &status, WNOHANG) == child) {
                failed += !WIFEXITED(status) || WEXITSTATUS(status) != 0;
                child = 0;
                --running;
            }
        }
    }
    ASSERT_EQ(running, 0) << "the processes did not finish";
    EXPECT_EQ(failed, 0);
    const Names names = fileNames();
    EXPECT_EQ(names.size(), 2u * kStores);
    const std::set<std::string> unique(names.begin(), names.end());
    for (const char* who : {"first", "second"}) {
        for (int number = 0; number < kStores; ++number)
            EXPECT_TRUE(unique.contains(std::string(who) + " " + std::to_string(number)));
    }
    EXPECT_EQ(filesInFolder(), (std::set<std::string>{"presets.json", "presets.json.lock"}));
}

TEST_F(PresetStoreTest, SavedPresetsLoadBackAsTheyWere)
{
    std::unique_ptr<PresetStore> store = open();
    await(store->add({"One", PresetSettings(Json::parse(R"({"led": "OFF", "delayMs": 3})"))}));
    await(store->add(
        {"Two", PresetSettings(Json::parse(R"({"channels": [{"frequency": 216000}]})"))}));
    await(store->add({std::string("Nul\0name", 8), PresetSettings()}));
    EXPECT_EQ(open()->presets(), store->presets());
    EXPECT_NE(readText(file).find(R"("name": "Nul\u0000name")"), std::string::npos);
}

// A file that did not load whole is kept before the first save replaces
// it, under a name that no earlier backup holds; the dialog can name it
// before then.
TEST_F(PresetStoreTest, AFileThatDidNotLoadWholeIsKeptUnderANewBackupName)
{
    using Kind = LoadProblem::Kind;
    const struct {
        const char* what;
        std::string text;
        Kind kind;
        Names kept; // the presets that loaded, still there after the save
    } cases[] = {
        {"entries that are not presets",
         R"({"presets": [{"name": "Keep", "qel": {}}, {"name": 5, "qel": {}}]})",
         Kind::PartlyLoaded,
         {"Keep"}},
        {"not JSON", R"({"presets": [{"name": "Lost?", "qel": {}})", Kind::NotJson, {}},
        {"not a presets file", R"({"settings": []})", Kind::NotPresets, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(folder);
        fs::create_directories(folder);
        writeText(folder / "presets.json.bak", "an older backup");
        std::unique_ptr<PresetStore> store = openOver(c.text);
        EXPECT_EQ(store->loadProblem().kind, c.kind);
        const std::string backup = folder / "presets.json.2.bak";
        EXPECT_EQ(store->loadProblem().backup, backup);
        EXPECT_EQ(namesOf(store->presets()), c.kept);

        const PresetSaveReport report = await(store->add(named("New")));
        EXPECT_FALSE(report.failure);
        EXPECT_EQ(report.backup, backup);
        EXPECT_EQ(readText(backup), c.text);
        EXPECT_EQ(readText(folder / "presets.json.bak"), "an older backup");
        Names expected = c.kept;
        expected.push_back("New");
        EXPECT_EQ(fileNames(), expected);
        EXPECT_TRUE(store->loadProblem().clean());

        // The file is whole now: later saves make no backup.
        EXPECT_TRUE(await(store->remove(0)).backup.empty());
        EXPECT_FALSE(fs::exists(folder / "presets.json.3.bak"));
    }
}

// A way for saves to fail after the backup was made, and to stop failing.
struct FailingSaves {
    const char* what;
    void (*fail)();
    void (*mend)();
    int error; // the system's error number the saves fail with; 0: they do not fail
};

// A file that did not load whole is kept once. Saves that fail after the
// backup was made (a write refused past the file-size limit, as on a full
// disk; a folder that cannot be synced) and are tried again find it kept,
// and make no second backup; a failed save leaves the file as it was and
// no temporary file. A folder sync that the file system does not offer
// (EINVAL, ENOTSUP) counts as done for the backup as for the file.
void PresetStoreTest::keepsOneBackupThrough(const FailingSaves& c)
{
    SCOPED_TRACE(c.what);
    const std::string partly = R"({"presets": [{"name": "Keep", "qel": {}}, 3]})";
    const std::string backup = folder / "presets.json.bak";
    fs::remove_all(folder);
    std::unique_ptr<PresetStore> store = openOver(partly);
    EXPECT_EQ(store->loadProblem().backup, backup);
    c.fail();
    // Larger than the file-size limit once encoded.
    const Preset large{"New", PresetSettings(Json{{"note", std::string(8192, 'n')}})};
    std::vector<PresetSaveReport> reports;
    reports.push_back(await(store->add(large)));
    for (int again = 0; again < 3; ++again)
        reports.push_back(await(store->saveAgain()));
    const std::string left = readText(file);
    const bool temporaryLeft = fs::exists(folder / "presets.json.tmp");
    c.mend();
    for (const PresetSaveReport& report : reports) {
        EXPECT_EQ(static_cast<bool>(report.failure), c.error != 0);
        if (const std::optional<FileError> error = fileErrorOf(report)) {
            EXPECT_EQ(error->errorNumber(), c.error) << error->what();
        }
    }
    EXPECT_FALSE(temporaryLeft);
    if (c.error != 0) {
        EXPECT_EQ(left, partly) << "the file as it was";
    }
    EXPECT_EQ(store->loadProblem().backup, c.error == 0 ? "" : backup) << "named as before";

    if (c.error != 0) {
        const PresetSaveReport report = await(store->saveAgain());
        EXPECT_FALSE(report.failure);
        EXPECT_EQ(report.backup, backup);
    }
    EXPECT_EQ(filesInFolder(),
              (std::set<std::string>{"presets.json", "presets.json.lock", "presets.json.bak"}));
    EXPECT_EQ(readText(backup), partly);
    EXPECT_EQ(fileNames(), (Names{"Keep", "New"}));
}

void PresetStoreTest::inFreshProcess(const std::function<void()>& body)
{
    // "threadsafe" starts the child as this program anew, where "fast" would
    // fork this process, whose I/O thread the child would not have.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(checkedAndEnded(body), ::testing::ExitedWithCode(0), "");
}

void PresetStoreTest::checkedAndEnded(const std::function<void()>& body)
{
    ::testing::TestPartResultArray results;
    {
        const ::testing::ScopedFakeTestPartResultReporter intercepted(
            ::testing::ScopedFakeTestPartResultReporter::INTERCEPT_ALL_THREADS, &results);
        try {
            body();
        } catch (const std::exception& error) {
            ADD_FAILURE() << "threw: " << error.what();
        }
    }
    bool passed = true;
    for (int index = 0; index < results.size(); ++index) {
        const ::testing::TestPartResult& result = results.GetTestPartResult(index);
        if (!result.failed()) continue;
        passed = false;
        std::fprintf(stderr, "%s:%d: %s\n", result.file_name() ? result.file_name() : "?",
                     result.line_number(), result.message());
    }
    // The child's own folder: its TearDown never runs.
    fs::remove_all(root);
    std::fflush(stderr);
    std::_Exit(passed ? 0 : 1);
}

TEST_F(PresetStoreTest, SavesThatFailAfterTheBackupKeepOneBackup)
{
    // A file-size limit, and what the signal sent by a write past it does,
    // are the whole process's: they are set in a process of its own, which
    // starts its I/O thread afresh. The signal is left to its default
    // action there, which ends the process, whatever this one passed on:
    // only the program itself may let the write fail instead.
    inFreshProcess([this] {
        std::signal(SIGXFSZ, SIG_DFL);
        static rlimit s_fileSize;
        keepsOneBackupThrough({"the write is refused (a file-size limit, as a full disk)",
                               [] {
                                   getrlimit(RLIMIT_FSIZE, &s_fileSize);
                                   const rlimit small{4096, s_fileSize.rlim_max};
                                   setrlimit(RLIMIT_FSIZE, &small);
                               },
                               [] { setrlimit(RLIMIT_FSIZE, &s_fileSize); }, EFBIG});
    });
    const FailingSaves cases[] = {
        {"the folder cannot be synced",
         [] {
             setFolderSyncCall([](int) {
                 errno = EIO;
                 return -1;
             });
         },
         [] { setFolderSyncCall(::fsync); }, EIO},
        {"the file system does not sync folders",
         [] {
             setFolderSyncCall([](int) {
                 errno = EINVAL;
                 return -1;
             });
         },
         [] { setFolderSyncCall(::fsync); }, 0},
    };
    for (const FailingSaves& c : cases)
        keepsOneBackupThrough(c);
}

// One preset's value nested deeper than the reader follows costs neither
// the other presets nor a backup: the file loaded whole, and a save keeps
// the value as it was.
TEST_F(PresetStoreTest, ADeepValueInOnePresetCostsNoOtherPresetAndNoBackup)
{
    const std::string deep = std::string(61, '[') + std::string(61, ']');
    std::unique_ptr<PresetStore> store =
        openOver(R"({"presets":[{"name":"A","qel":{}},{"name":"Deep","qel":{"x":)" + deep +
                 R"(}},{"name":"B","qel":{}}]})");
    EXPECT_EQ(namesOf(store->presets()), (Names{"A", "Deep", "B"}));
    EXPECT_TRUE(store->loadProblem().clean());
    const PresetSaveReport report = await(store->add(named("New")));
    EXPECT_FALSE(report.failure);
    EXPECT_TRUE(report.backup.empty());
    EXPECT_EQ(fileNames(), (Names{"A", "Deep", "B", "New"}));
    EXPECT_EQ(open()->presets(), store->presets());
    EXPECT_EQ(filesInFolder(), (std::set<std::string>{"presets.json", "presets.json.lock"}));
}

// A file above the size limit is not loaded, and kept as it is: the save
// gives it a backup name without copying it.
TEST_F(PresetStoreTest, AFileAboveTheSizeLimitIsNotLoadedAndKeptAsItIs)
{
    fs::create_directories(folder);
    writeText(file, fileWith({"Big"}));
    fs::resize_file(file, kMaxPresetsFileBytes + 1); // sparse: no disk space taken
    struct stat before {};
    ASSERT_EQ(stat(file.c_str(), &before), 0);

    std::unique_ptr<PresetStore> store = open();
    EXPECT_EQ(store->loadProblem().kind, LoadProblem::Kind::TooLarge);
    EXPECT_TRUE(store->presets().empty());
    const PresetSaveReport report = await(store->add(named("New")));
    EXPECT_FALSE(report.failure);
    ASSERT_EQ(report.backup, (folder / "presets.json.bak").string());
    struct stat kept {};
    ASSERT_EQ(stat(report.backup.c_str(), &kept), 0);
    EXPECT_EQ(kept.st_ino, before.st_ino) << "the same file, under its backup name";
    EXPECT_EQ(kept.st_size, before.st_size);
    EXPECT_EQ(fileNames(), Names{"New"});
}

// Something other than a file where the file goes is named in the load
// problem and in the failed save, and is never replaced. A named pipe must
// not hold up loading (and start-up with it) waiting for a writer.
TEST_F(PresetStoreTest, WhatIsNotAFileIsNamedAndNeverReplaced)
{
    const struct {
        const char* standsThere;
        std::function<void()> make;
        bool (*stillThere)(const fs::path&);
    } cases[] = {
        {"a folder", [&] { fs::create_directories(file); },
         [](const fs::path& p) { return fs::is_directory(p); }},
        {"a named pipe",
         [&] {
             fs::create_directories(folder);
             ASSERT_EQ(mkfifo(file.c_str(), 0600), 0);
         },
         [](const fs::path& p) { return fs::is_fifo(p); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.standsThere);
        fs::remove_all(folder);
        c.make();
        std::unique_ptr<PresetStore> store = open();
        EXPECT_TRUE(store->presets().empty());
        EXPECT_EQ(store->loadProblem().kind, LoadProblem::Kind::NotAFile);
        EXPECT_EQ(store->loadProblem().reason, c.standsThere);
        const std::optional<FileError> error = fileErrorOf(await(store->add(named("New"))));
        ASSERT_TRUE(error);
        EXPECT_EQ(error->path(), file.string());
        EXPECT_EQ(error->standsThere(), c.standsThere);
        EXPECT_EQ(error->reason(), std::string("it is ") + c.standsThere + ", not a file");
        EXPECT_TRUE(c.stillThere(file));
        EXPECT_EQ(namesOf(store->presets()), Names{"New"});
    }
}

// A change that could not be saved stays in the list and goes to the file
// with the next change that can be saved.
TEST_F(PresetStoreTest, AFailedChangeIsKeptAndSavedWithTheNextOne)
{
    std::unique_ptr<PresetStore> store = openOver(fileWith({"Old"}));
    const std::string original = readText(file);
    fs::rename(folder, root / "elsewhere");
    writeText(folder, "not a folder");
    const std::optional<FileError> error = fileErrorOf(await(store->add(named("New"))));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->path(), folder.string());
    EXPECT_EQ(error->reason(), "Not a directory");
    EXPECT_EQ(namesOf(store->presets()), (Names{"Old", "New"}));
    EXPECT_EQ(readText(folder), "not a folder");
    EXPECT_EQ(store->saveState(), PresetSaveState::Failed);
    EXPECT_TRUE(store->hasUnsavedChanges());
    PresetSaveReport pending;
    pending.failure = store->saveFailure();
    const std::optional<FileError> why = fileErrorOf(pending);
    ASSERT_TRUE(why);
    EXPECT_EQ(why->path(), folder.string());

    // Saved again by itself once the folder is back.
    fs::remove(folder);
    fs::rename(root / "elsewhere", folder);
    EXPECT_EQ(readText(file), original);
    EXPECT_FALSE(await(store->saveAgain()).failure);
    EXPECT_EQ(fileNames(), (Names{"Old", "New"}));
    EXPECT_EQ(store->saveState(), PresetSaveState::Saved);
    EXPECT_FALSE(store->saveFailure());

    // Failed again, and taken along by the next change.
    fs::rename(folder, root / "elsewhere");
    writeText(folder, "not a folder");
    EXPECT_TRUE(await(store->add(named("Newer"))).failure);
    fs::remove(folder);
    fs::rename(root / "elsewhere", folder);
    EXPECT_FALSE(await(store->add(named("Newest"))).failure);
    EXPECT_EQ(fileNames(), (Names{"Old", "New", "Newer", "Newest"}));
    EXPECT_EQ(namesOf(store->presets()), fileNames());
    EXPECT_FALSE(store->hasUnsavedChanges());
}

// Another process holds the file's lock: the save waits for it, without
// holding up the main loop, and says so; the change reaches the file once
// the lock is let go.
TEST_F(PresetStoreTest, ASaveWaitsForALockHeldByAnotherProcess)
{
    std::unique_ptr<PresetStore> store = openOver(fileWith({"Old"}));
    const std::string original = readText(file);
    LockHolder elsewhere(file.string() + ".lock");

    Future<PresetSaveReport> saving = store->add(named("New"));
    EXPECT_EQ(namesOf(store->presets()), (Names{"Old", "New"})) << "shown at once";
    EXPECT_TRUE(store->hasUnsavedChanges());
    EXPECT_TRUE(runUntil([&] { return store->saveState() == PresetSaveState::WaitingForLock; }));
    EXPECT_EQ(readText(file), original);

    elsewhere.letGo();
    const PresetSaveReport report = await(saving);
    EXPECT_FALSE(report.failure);
    EXPECT_EQ(store->saveState(), PresetSaveState::Saved);
    EXPECT_EQ(fileNames(), (Names{"Old", "New"}));
}

// presets.json may be a link into the user's dotfiles: the file it points
// to is replaced, in its own folder (the lock and the temporary file too),
// and the link stays a link. A link to a file not made yet makes it.
TEST_F(PresetStoreTest, ASymbolicLinkIsFollowedToTheFileItPointsTo)
{
    const fs::path dotfiles = root / "dotfiles";
    fs::create_directories(dotfiles);
    fs::create_directories(folder);
    const fs::path target = dotfiles / "presets.json";
    writeText(target, fileWith({"Mine"}));
    fs::create_symlink("../../dotfiles/presets.json", file);

    std::unique_ptr<PresetStore> store = open();
    EXPECT_EQ(namesOf(store->presets()), Names{"Mine"});
    EXPECT_FALSE(await(store->add(named("New"))).failure);
    EXPECT_TRUE(fs::is_symlink(file));
    EXPECT_EQ(namesOf(decodePresetsFile(readText(target)).presets), (Names{"Mine", "New"}));
    EXPECT_EQ(filesInFolder(), std::set<std::string>{"presets.json"});
    EXPECT_TRUE(fs::exists(dotfiles / "presets.json.lock"));

    fs::remove(target);
    fs::remove(file);
    fs::create_symlink(dotfiles / "later" / "presets.json", file);
    store = open();
    EXPECT_FALSE(await(store->add(named("First"))).failure);
    EXPECT_TRUE(fs::is_symlink(file));
    EXPECT_EQ(namesOf(decodePresetsFile(readText(dotfiles / "later" / "presets.json")).presets),
              Names{"First"});
}

// Some file systems answer EINVAL (or ENOTSUP) to syncing a folder: the
// file was replaced all the same. Another failure after the rename is
// told, but the change is in the file and is not made twice.
TEST_F(PresetStoreTest, AFolderSyncRefusedAfterTheRenameCountsAsSaved)
{
    std::unique_ptr<PresetStore> store = open();
    for (const int refusal : {EINVAL, ENOTSUP}) {
        static int s_refusal;
        s_refusal = refusal;
        setFolderSyncCall([](int) {
            errno = s_refusal;
            return -1;
        });
        const PresetSaveReport report = await(store->add(named(std::to_string(refusal))));
        EXPECT_FALSE(report.failure) << refusal;
    }
    EXPECT_EQ(fileNames(), (Names{std::to_string(EINVAL), std::to_string(ENOTSUP)}));

    setFolderSyncCall([](int) {
        errno = EIO;
        return -1;
    });
    const std::optional<FileError> error = fileErrorOf(await(store->add(named("Unsynced"))));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->path(), folder.string());
    EXPECT_EQ(error->reason(), "Input/output error");
    setFolderSyncCall(::fsync);
    EXPECT_FALSE(await(store->add(named("Next"))).failure);
    EXPECT_EQ(fileNames(),
              (Names{std::to_string(EINVAL), std::to_string(ENOTSUP), "Unsynced", "Next"}));
}

// Saves killed halfway, over and over, each by SIGKILL in another process:
// the file always parses and holds every preset of the saves that
// completed, a kill leaves at most the one temporary file, and the next
// save replaces it: then the folder holds the file and its lock only.
TEST_F(PresetStoreTest, KilledSavesLeaveTheFileWholeAndNoTemporaryFilesBehind)
{
    fs::create_directories(folder);
    // Large enough that writing the file takes a while, for the kill to
    // land in the middle.
    const auto large = [](const std::string& name) {
        return Preset{name, PresetSettings(Json{{"note", std::string(64 * 1024, 'n')}})};
    };
    std::set<std::string> completed; // the presets of every save that completed
    FilesNamed temporaries(folder, "presets.json.tmp");
    for (int round = 0; round < 20; ++round) {
        temporaries.recount();
        int done[2];
        ASSERT_EQ(pipe(done), 0);
        const pid_t child = fork();
        ASSERT_NE(child, -1);
        if (child == 0) {
            close(done[0]);
            PresetsOnDisk disk(file);
            disk.load();
            for (int number = 0;; ++number) {
                const std::string name = std::to_string(round) + "-" + std::to_string(number);
                if (disk.save(PresetChange::add(large(name)), std::chrono::system_clock::now())
                        .failure)
                    _exit(1);
                // Tells which preset the completed save added.
                const std::string line = name + "\n";
                if (write(done[1], line.data(), line.size()) != static_cast<ssize_t>(line.size()))
                    _exit(1);
            }
        }
        close(done[1]);
        FILE* reports = fdopen(done[0], "r");
        char line[64];
        // Killed in the middle of the save after its save number
        // `round % 3 + 1` has completed: as soon as that one has (while
        // the next reads the file), or, every other round, as soon as the
        // next has made its temporary file (while it writes).
        for (int saves = 0; saves <= round % 3; ++saves) {
            ASSERT_NE(fgets(line, sizeof line, reports), nullptr) << "round " << round;
            completed.insert(std::string(line, std::strlen(line) - 1));
        }
        if (round % 2 == 1) {
            EXPECT_TRUE(temporaries.waitForOne()) << "round " << round;
        }
        kill(child, SIGKILL);
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        // Saves that completed before the kill landed.
        while (fgets(line, sizeof line, reports) != nullptr)
            completed.insert(std::string(line, std::strlen(line) - 1));
        fclose(reports);

        const LoadedPresets loaded = decodePresetsFile(readText(file));
        ASSERT_TRUE(loaded.problem.clean()) << "round " << round;
        const Names names = namesOf(loaded.presets);
        const std::set<std::string> inFile(names.begin(), names.end());
        for (const std::string& name : completed)
            EXPECT_TRUE(inFile.contains(name)) << name << " after round " << round;
        std::set<std::string> left = filesInFolder();
        left.erase("presets.json.tmp");
        EXPECT_EQ(left, (std::set<std::string>{"presets.json", "presets.json.lock"}))
            << "round " << round;
    }
    PresetsOnDisk disk(file);
    disk.load();
    EXPECT_FALSE(
        disk.save(PresetChange::add(named("Last")), std::chrono::system_clock::now()).failure);
    EXPECT_EQ(filesInFolder(), (std::set<std::string>{"presets.json", "presets.json.lock"}));
}

// A process killed in the middle of replacing the file leaves the old
// content or the new one, never a mix or an empty file. A child process
// replaces the file over and over with one of two large texts; the parent
// kills it at a different moment each round and reads what is there.
TEST_F(PresetStoreTest, AKilledSaveLeavesTheOldOrTheNewFileWhole)
{
    fs::create_directories(folder);
    const std::string texts[] = {std::string(1 << 20, 'a'), std::string(1 << 20, 'b')};
    writeText(file, texts[0]);
    for (int round = 0; round < 20; ++round) {
        int started[2];
        ASSERT_EQ(pipe(started), 0);
        const pid_t child = fork();
        ASSERT_NE(child, -1);
        if (child == 0) {
            close(started[0]);
            for (std::size_t save = 0;; ++save) {
                // Says that the next replacement begins.
                if (write(started[1], "s", 1) != 1) _exit(1);
                if (replaceFileDurably(file, texts[save % 2])) _exit(1);
            }
        }
        close(started[1]);
        // Kill it as soon as its replacement number `round % 4 + 1` has begun.
        char mark;
        for (int begun = 0; begun <= round % 4; ++begun)
            ASSERT_EQ(read(started[0], &mark, 1), 1);
        kill(child, SIGKILL);
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        close(started[0]);
        const std::string left = readText(file);
        EXPECT_TRUE(left == texts[0] || left == texts[1])
            << "round " << round << ": " << left.size() << " bytes";
    }
}

} // namespace
} // namespace qel::ui
