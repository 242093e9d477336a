// Locating and opening the engine library, and binding its entry points,
// against stand-in libraries (bridge_standin.h). This program links the
// "linked" stand-in the way the launcher links the engine, so a look-up by
// the bare file name finds that copy; the others are opened by path.
#include "engine/engine_error.h"
#include "engine/engine_library.h"

#include <cstdlib>
#include <dlfcn.h>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <unistd.h>

namespace qel::ui {
namespace {

namespace fs = std::filesystem;

const fs::path kStandIns = QEL_STANDIN_DIR;
// A library named libqel_engine.so that, when loaded, writes the file named
// by kPlantedMarkerVariable.
const fs::path kPlantedEngine = QEL_PLANTED_ENGINE;
constexpr const char* kPlantedMarkerVariable = "QEL_PLANTED_MARKER";

TEST(EngineLibraryDirectory, TakesTheVariableAsAFolderElseLibBesideTheProgram)
{
    const struct {
        const char* variable;
        const char* program_folder;
        std::optional<std::string> directory;
    } cases[] = {
        {"/opt/qel/lib", "/usr/bin", "/opt/qel/lib/"},
        {"/opt/qel/lib/", "/usr/bin", "/opt/qel/lib/"},
        {"lib", "/usr/bin", "lib/"},
        {nullptr, "/home/u/qel/build", "/home/u/qel/build/lib/"},
        {nullptr, "/", "/lib/"},
        // Empty means unset, not the current folder.
        {"", "/usr/bin", "/usr/bin/lib/"},
        // A program that cannot find itself leaves it to the loader.
        {nullptr, "", std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(engineLibraryDirectory(c.variable, c.program_folder), c.directory)
            << (c.variable ? c.variable : "(unset)") << " for a program in " << c.program_folder;
    }
}

// The file that holds an entry point, as the loader loaded it.
template <typename Function>
std::string fileOf(Function entry)
{
    Dl_info info{};
    if (dladdr(reinterpret_cast<void*>(entry), &info) == 0 || info.dli_fname == nullptr) return {};
    return info.dli_fname;
}

class EngineLibraryOpen : public ::testing::Test {
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/qel-engine-library-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        m_root = pattern;
        m_previous_directory = fs::current_path();
    }

    void TearDown() override
    {
        fs::current_path(m_previous_directory);
        unsetenv(kEngineDirVariable);
        fs::remove_all(m_root);
    }

    // A copy of the "good" stand-in at `folder`/libqel_engine.so: a file of
    // its own, so the loader loads it afresh.
    fs::path placeStandIn(const fs::path& folder)
    {
        fs::create_directories(folder);
        const fs::path file = folder / std::string(kEngineLibraryFile);
        fs::copy_file(kStandIns / "good" / std::string(kEngineLibraryFile), file);
        return file;
    }

    fs::path m_root;
    fs::path m_previous_directory;
};

TEST_F(EngineLibraryOpen, AFileInTheFolderIsOpenedByItsPath)
{
    // QEL_ENGINE_DIR with and without its trailing slash.
    const fs::path with_slash = placeStandIn(m_root / "with");
    const fs::path without_slash = placeStandIn(m_root / "without");
    const struct {
        const char* variable;
        fs::path file;
    } cases[] = {
        {"with/", with_slash},
        {"without", without_slash},
    };
    fs::current_path(m_root);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file.string());
        setenv(kEngineDirVariable, (m_root / c.variable).c_str(), 1);
        const auto library = EngineLibrary::open(engineLibraryDirectory());
        EXPECT_EQ(library->description(), c.file.string());
        EXPECT_EQ(fileOf(library->entry<EngineExport::InterfaceHash>()), c.file.string());
    }
}

// A program started from a folder that holds build/lib/libqel_engine.so or
// lib/libqel_engine.so (an unpacked archive, a shared folder) must not run
// that file: this one writes a file of its own when it is loaded.
TEST_F(EngineLibraryOpen, ALibraryInTheCurrentFolderIsNeverLoaded)
{
    const fs::path marker = m_root / "planted-library-ran";
    setenv(kPlantedMarkerVariable, marker.c_str(), 1);
    for (const char* folder : {"build/lib", "lib", "."}) {
        fs::create_directories(m_root / folder);
        fs::copy_file(kPlantedEngine, m_root / folder / std::string(kEngineLibraryFile),
                      fs::copy_options::overwrite_existing);
    }
    fs::current_path(m_root);
    unsetenv(kEngineDirVariable);
    const auto library = EngineLibrary::open(engineLibraryDirectory());
    const std::string loaded = fileOf(library->entry<EngineExport::InterfaceHash>());
    EXPECT_FALSE(loaded.empty());
    EXPECT_FALSE(loaded.starts_with(m_root.string())) << loaded;
    EXPECT_FALSE(fs::exists(marker)) << "the planted library ran";
    unsetenv(kPlantedMarkerVariable);
}

TEST_F(EngineLibraryOpen, AFolderWithoutTheFileFallsBackToTheCopyTheLoaderFinds)
{
    const fs::path empty = m_root / "empty";
    fs::create_directories(empty);
    const auto library = EngineLibrary::open(empty.string() + "/");
    EXPECT_EQ(library->description(), "libqel_engine.so through the dynamic loader, since " +
                                          empty.string() + "/libqel_engine.so does not exist");
    EXPECT_EQ(fs::path(fileOf(library->entry<EngineExport::InterfaceHash>())).parent_path(),
              kStandIns / "linked");

    // No folder at all (the program could not find itself): the same copy.
    const auto by_name = EngineLibrary::open(std::nullopt);
    EXPECT_EQ(by_name->description(), "libqel_engine.so through the dynamic loader");
    EXPECT_EQ(fs::path(fileOf(by_name->entry<EngineExport::InterfaceHash>())).parent_path(),
              kStandIns / "linked");
}

TEST_F(EngineLibraryOpen, AFileThatDoesNotLoadIsNotRetriedByName)
{
    // By name the loader would find the linked stand-in; the broken file's
    // own error must stop the opening instead.
    const fs::path broken = m_root / std::string(kEngineLibraryFile);
    std::ofstream(broken) << "not a shared object\n";
    try {
        EngineLibrary::open(m_root.string() + "/");
        FAIL() << "a file that does not load was opened";
    } catch (const EngineError& error) {
        EXPECT_EQ(error.kind(), EngineErrorKind::LibraryNotLoaded);
        const std::string text = error.what();
        EXPECT_NE(text.find("(" + broken.string() + "): " + broken.string() + ":"),
                  std::string::npos)
            << "the path, then the loader's own error: " << text;
    }
}

TEST_F(EngineLibraryOpen, AMissingEntryPointIsNamedWithHowTheLibraryWasOpened)
{
    const auto library = EngineLibrary::open((kStandIns / "no_runtime_api").string() + "/");
    EXPECT_NE(library->entry<EngineExport::InterfaceHash>(), nullptr);
    try {
        library->entry<EngineExport::SetRuntimeApi>();
        FAIL() << "a missing entry point was bound";
    } catch (const EngineError& error) {
        EXPECT_EQ(error.kind(), EngineErrorKind::MissingEntryPoint);
        const std::string text = error.what();
        EXPECT_NE(text.find("\"qel_bridge_set_runtime_api\""), std::string::npos) << text;
        EXPECT_NE(text.find((kStandIns / "no_runtime_api/libqel_engine.so").string()),
                  std::string::npos)
            << text;
    }
}

} // namespace
} // namespace qel::ui
