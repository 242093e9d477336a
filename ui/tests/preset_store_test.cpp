// The presets store and its file: the data-folder rule, the file's layout to
// the byte, what loading keeps and skips, the backup of a file that did not
// load cleanly, failed saves and overlapping ones. Every test works in a
// fresh temporary folder; the file work runs on the real I/O thread and comes
// back through the real GLib main loop. Local time is UTC and the clock is
// fixed, so the file's text is exact. Tests run as root, which ignores
// permission bits, so failures are made with something in the way instead (a
// folder where a file goes, a file where a folder goes).
#include "model/data_folder.h"
#include "model/durable_file.h"
#include "model/preset_store.h"
#include "support/main_loop_wait.h"
#include "support/sample_settings.h"

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <signal.h>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>

namespace qel::ui {
namespace {

namespace fs = std::filesystem;
using test::await;
using test::runUntil;

// 2024-05-01 14:03:07 UTC plus the given microseconds.
std::chrono::system_clock::time_point at(long long micros, int year = 2024)
{
    std::tm utc{};
    utc.tm_year = year - 1900;
    utc.tm_mon = 4;
    utc.tm_mday = 1;
    utc.tm_hour = 14;
    utc.tm_min = 3;
    utc.tm_sec = 7;
    return std::chrono::system_clock::from_time_t(timegm(&utc)) + std::chrono::microseconds(micros);
}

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

// Byte comparison that names the first offset where the texts part.
::testing::AssertionResult sameBytes(const std::string& actual, const std::string& expected)
{
    if (actual == expected) return ::testing::AssertionSuccess();
    std::size_t offset = 0;
    while (offset < actual.size() && offset < expected.size() && actual[offset] == expected[offset])
        ++offset;
    return ::testing::AssertionFailure()
           << "first difference at byte " << offset << ": got \"" << actual.substr(offset, 40)
           << "\", expected \"" << expected.substr(offset, 40) << "\"";
}

std::vector<std::string> namesOf(const std::vector<Preset>& presets)
{
    std::vector<std::string> names;
    for (const Preset& preset : presets)
        names.push_back(preset.name);
    return names;
}

class PresetStoreTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        setenv("TZ", "UTC", 1);
        tzset();
        char pattern[] = "/tmp/qel-presets-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        root = pattern;
        folder = root / "data" / "com.quorel.qel_app";
        file = folder / "presets.json";
    }
    void TearDown() override { fs::remove_all(root); }

    std::unique_ptr<PresetStore> open(std::chrono::system_clock::time_point now = at(250000))
    {
        return await(PresetStore::openIn(folder, [now] { return now; }));
    }

    // A store over a file that already holds `text`.
    std::unique_ptr<PresetStore> openOver(const std::string& text)
    {
        fs::create_directories(folder);
        writeText(file, text);
        return open();
    }

    fs::path root;
    fs::path folder;
    fs::path file;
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
    store->presets().push_back({"Stage", Json::object()});
    try {
        await(store->save());
        FAIL() << "saved without a data folder";
    } catch (const std::runtime_error& error) {
        EXPECT_NE(std::string(error.what()).find("set HOME"), std::string::npos) << error.what();
    }
}

TEST_F(PresetStoreTest, TheFileIsWrittenByteForByte)
{
    std::unique_ptr<PresetStore> store = open(at(250000));
    EXPECT_EQ(store->path(), file.string());
    EditedSettings edited = EditedSettings::fromBridge(testing::sampleSettings("Stage", 1), false);
    edited.chargeEdited = true;
    store->presets().push_back({"Stage \"A\"\n\u00e9", edited.toJson()});
    store->presets().push_back({"Empty", Json::object()});
    store->presets().push_back({"Kept as read", Json::parse(R"({"z": [], "a": 1.5, "m": null})")});
    await(store->save());
    EXPECT_TRUE(sameBytes(readText(file), R"({
  "presets": [
    {
      "name": "Stage \"A\"\n)"
                                          "\u00e9"
                                          R"(",
      "qel": {
        "voicePromptsEnable": "ON",
        "bootAnnounce": true,
        "delayMs": 120,
        "hphMode": "STEREO",
        "led": "ON",
        "charge": "ENABLED",
        "squelch": "MEDIUM",
        "abButton": "CHANNEL",
        "starButton": "ANNOUNCE",
        "compander": "ON",
        "batteryType": "NIMH",
        "encryption": "00A1B2",
        "audioEq": "FLAT",
        "gainBoost": false,
        "channels": [
          {
            "channelNumber": 1,
            "frequency": 216000,
            "delayEnable": false,
            "votingEnable": false,
            "channelEnable": true
          }
        ]
      }
    },
    {
      "name": "Empty",
      "qel": {}
    },
    {
      "name": "Kept as read",
      "qel": {
        "z": [],
        "a": 1.5,
        "m": null
      }
    }
  ],
  "lastUpdated": "2024-05-01T14:03:07.250"
})"));
    EXPECT_FALSE(fs::exists(file.string() + ".tmp"));
    EXPECT_FALSE(fs::exists(file.string() + ".bak"));
}

TEST_F(PresetStoreTest, AnEmptyListIsAnEmptyArray)
{
    std::unique_ptr<PresetStore> store = open(at(0));
    await(store->save());
    EXPECT_TRUE(
        sameBytes(readText(file),
                  "{\n  \"presets\": [],\n  \"lastUpdated\": \"2024-05-01T14:03:07.000\"\n}"));
}

TEST(LastUpdated, HasMicrosecondsOnlyWhenTheyAreNotZero)
{
    setenv("TZ", "UTC", 1);
    tzset();
    struct Case {
        std::chrono::system_clock::time_point time;
        const char* text;
    };
    const Case cases[] = {
        {at(0), "2024-05-01T14:03:07.000"},          {at(250000), "2024-05-01T14:03:07.250"},
        {at(250001), "2024-05-01T14:03:07.250001"},  {at(999999), "2024-05-01T14:03:07.999999"},
        {at(7, 1999), "1999-05-01T14:03:07.000007"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(formatLastUpdated(c.time), c.text);
    EXPECT_EQ(formatLastUpdated(at(0)).size(), 23u);
    EXPECT_EQ(formatLastUpdated(at(1)).size(), 26u);
}

TEST(PresetsFile, LoadingKeepsUsableItemsAndSaysWhetherItWasClean)
{
    struct Case {
        const char* what;
        std::string text;
        std::vector<std::string> names;
        bool clean;
    };
    const Case cases[] = {
        {"duplicate names kept in file order",
         R"({"presets": [{"name": "A", "qel": {}}, {"name": "A", "qel": {"delayMs": "x"}}], "lastUpdated": 5})",
         {"A", "A"},
         true},
        {"items that are not presets are skipped",
         R"({"presets": [{"name": 5, "qel": {}}, {"name": "Keep", "qel": {}}, {"name": "NoQel"}, 3,
                         {"name": "Array", "qel": []}]})",
         {"Keep"},
         false},
        {"an empty file", "", {}, false},
        {"not JSON", "{\"presets\": [", {}, false},
        {"not an object", "[]", {}, false},
        {"no presets member", "{}", {}, false},
        {"presets not an array", R"({"presets": {}})", {}, false},
        {"not UTF-8", "{\"presets\": [{\"name\": \"\xff\", \"qel\": {}}]}", {}, false},
        {"nested too deep",
         "{\"presets\": [{\"name\": \"Deep\", \"qel\": {\"a\": " + std::string(100, '[') +
             std::string(100, ']') + "}}]}",
         {},
         false},
        {"a byte order mark", "\xef\xbb\xbf{\"presets\": []}", {}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const LoadedPresets loaded = decodePresetsFile(c.text);
        EXPECT_EQ(namesOf(loaded.presets), c.names);
        EXPECT_EQ(loaded.clean, c.clean);
    }
}

TEST_F(PresetStoreTest, AMissingFileIsAnEmptyCleanListAndAFolderInItsPlaceIsNotClean)
{
    EXPECT_TRUE(await(PresetStore::load(file)).clean);
    fs::create_directories(file);
    const LoadedPresets loaded = await(PresetStore::load(file));
    EXPECT_TRUE(loaded.presets.empty());
    EXPECT_FALSE(loaded.clean);
}

TEST_F(PresetStoreTest, SavedPresetsLoadBackAsTheyWere)
{
    std::unique_ptr<PresetStore> store = open();
    store->presets().push_back({"One", Json::parse(R"({"led": "OFF", "delayMs": 3})")});
    store->presets().push_back({"Two", Json::parse(R"({"channels": [{"frequency": 216000}]})")});
    await(store->save());
    const std::vector<Preset> saved = store->presets();
    EXPECT_EQ(open()->presets(), saved);
}

// A file that did not load cleanly is kept before the first save replaces it.
TEST_F(PresetStoreTest, AFileThatDidNotLoadCleanlyIsBackedUpOnce)
{
    const std::string original =
        R"({"presets": [{"name": "Keep", "qel": {}}, {"name": 5, "qel": {}}]})";
    std::unique_ptr<PresetStore> store = openOver(original);
    const fs::path backup = file.string() + ".bak";
    writeText(backup, "an older backup");
    ASSERT_EQ(namesOf(store->presets()), std::vector<std::string>{"Keep"});

    ::testing::internal::CaptureStderr();
    await(store->save());
    const std::string said = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(readText(backup), original);
    EXPECT_NE(said.find(file.string() + " "), std::string::npos) << said;
    EXPECT_NE(said.find(backup.string()), std::string::npos) << said;
    EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1);
    EXPECT_EQ(namesOf(open()->presets()), std::vector<std::string>{"Keep"});

    // Later saves replace the file only.
    writeText(backup, "kept");
    await(store->save());
    EXPECT_EQ(readText(backup), "kept");
}

TEST_F(PresetStoreTest, ACleanFileGetsNoBackup)
{
    std::unique_ptr<PresetStore> store = openOver(R"({"presets": [{"name": "Keep", "qel": {}}]})");
    await(store->save());
    EXPECT_FALSE(fs::exists(file.string() + ".bak"));
}

TEST_F(PresetStoreTest, AFailedSaveLeavesTheFileAndRaises)
{
    const std::string original = R"({"presets": [{"name": "Old", "qel": {}}]})";
    std::unique_ptr<PresetStore> store = openOver(original);
    fs::create_directory(file.string() + ".tmp"); // the temporary file cannot be made
    store->presets().push_back({"New", Json::object()});
    try {
        await(store->save());
        FAIL() << "the save succeeded";
    } catch (const FileError& error) {
        EXPECT_EQ(error.path(), file.string() + ".tmp");
        EXPECT_EQ(error.reason(), "Is a directory");
    }
    EXPECT_EQ(readText(file), original);
    EXPECT_EQ(namesOf(store->presets()), (std::vector<std::string>{"Old", "New"}));

    // Once the way is clear, the next save goes through.
    fs::remove(file.string() + ".tmp");
    await(store->save());
    EXPECT_EQ(namesOf(open()->presets()), (std::vector<std::string>{"Old", "New"}));
}

TEST_F(PresetStoreTest, AFileWhereTheFolderGoesFailsTheSave)
{
    fs::create_directories(root / "data");
    writeText(folder, "not a folder");
    std::unique_ptr<PresetStore> store = open();
    EXPECT_THROW(await(store->save()), FileError);
    EXPECT_EQ(readText(folder), "not a folder");
}

// What stands where the file goes loads as not clean and, since its bytes
// cannot be kept, is never replaced. A named pipe must not hold up loading
// (and start-up with it) waiting for a writer.
TEST_F(PresetStoreTest, AFileThatCannotBeReadIsNotReplaced)
{
    const struct {
        const char* what;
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
        SCOPED_TRACE(c.what);
        fs::remove_all(folder);
        c.make();
        std::unique_ptr<PresetStore> store = open();
        EXPECT_TRUE(store->presets().empty());
        EXPECT_THROW(await(store->save()), FileError);
        EXPECT_TRUE(c.stillThere(file));
    }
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
                replaceFileDurably(file, texts[save % 2]);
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

TEST_F(PresetStoreTest, OverlappingSavesRunOneAfterTheOtherWithTheListAsItWas)
{
    std::unique_ptr<PresetStore> store = open();
    std::vector<int> finished;
    const auto tracked = [&finished](Future<void> save, int number) -> Future<void> {
        co_await std::move(save);
        finished.push_back(number);
    };
    std::vector<Future<void>> saves;
    for (int number = 1; number <= 5; ++number) {
        store->presets().push_back({"P" + std::to_string(number), Json::object()});
        saves.push_back(tracked(store->save(), number));
    }
    store->presets().clear(); // after the last save was asked for
    EXPECT_TRUE(runUntil([&] { return finished.size() == 5; }));
    EXPECT_EQ(finished, (std::vector<int>{1, 2, 3, 4, 5}));
    EXPECT_EQ(namesOf(open()->presets()), (std::vector<std::string>{"P1", "P2", "P3", "P4", "P5"}));
    EXPECT_FALSE(fs::exists(file.string() + ".tmp"));
}

} // namespace
} // namespace qel::ui
