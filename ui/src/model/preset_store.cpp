// Main thread, except PresetStore::Disk and the load job, which run on the I/O
// thread.
#include "model/preset_store.h"

#include "model/data_folder.h"
#include "model/durable_file.h"
#include "runtime/io_thread.h"

#include <cstdio>
#include <stdexcept>

namespace qel::ui {
namespace {

constexpr const char* kFileName = "/presets.json";

std::string folderOf(const std::string& path)
{
    return path.substr(0, path.rfind('/'));
}

LoadedPresets loadFile(const std::string& path)
{
    std::optional<std::string> text;
    try {
        text = readWholeFile(path);
    } catch (const FileError&) {
        return {{}, false}; // there, but unreadable: not clean
    }
    if (!text) return {};
    return decodePresetsFile(*text);
}

} // namespace

// The presets file as the I/O thread sees it. Only I/O-thread jobs touch it,
// one at a time, so it needs no lock.
class PresetStore::Disk {
public:
    Disk(std::string path, bool backupFirst) : m_path(std::move(path)), m_backupFirst(backupFirst)
    {
    }

    void save(const std::string& text)
    {
        createFolders(folderOf(m_path));
        if (m_backupFirst) keepBackup();
        replaceFileDurably(m_path, text);
    }

private:
    // Copies the file that did not load cleanly aside, once. When it cannot
    // be read, it cannot be kept either, and the save stops before replacing
    // it.
    void keepBackup()
    {
        const std::string backup = m_path + ".bak";
        if (const std::optional<std::string> bytes = readWholeFile(m_path)) {
            replaceFileDurably(backup, *bytes);
            const std::string line = "qel_ui: " + m_path +
                                     " did not load cleanly; its content is kept as " + backup +
                                     " before it is replaced\n";
            std::fputs(line.c_str(), stderr);
        }
        m_backupFirst = false;
    }

    std::string m_path;
    bool m_backupFirst;
};

PresetStore::PresetStore(std::expected<std::string, std::string> location, LoadedPresets loaded,
                         WallClock clock)
    : m_presets(std::move(loaded.presets)), m_clock(std::move(clock))
{
    if (location) {
        m_path = *location + kFileName;
        m_disk = std::make_shared<Disk>(m_path, !loaded.clean);
    } else {
        m_noFolderReason = location.error();
    }
}

Future<std::unique_ptr<PresetStore>> PresetStore::open(WallClock clock)
{
    return openLocation(dataFolderFromEnvironment(), std::move(clock));
}

Future<std::unique_ptr<PresetStore>> PresetStore::openIn(std::string folder, WallClock clock)
{
    return openLocation(std::move(folder), std::move(clock));
}

Future<std::unique_ptr<PresetStore>>
PresetStore::openLocation(std::expected<std::string, std::string> location, WallClock clock)
{
    LoadedPresets loaded;
    if (location) loaded = co_await load(*location + kFileName);
    co_return std::unique_ptr<PresetStore>(
        new PresetStore(std::move(location), std::move(loaded), std::move(clock)));
}

Future<LoadedPresets> PresetStore::load(std::string path)
{
    return runOnIoThread<LoadedPresets>([path = std::move(path)] { return loadFile(path); });
}

Future<void> PresetStore::save()
{
    if (!m_disk) throw std::runtime_error("presets cannot be saved: " + m_noFolderReason);
    // The list as it is now; the dialog may change it again before the I/O
    // thread gets to this save.
    std::string text = encodePresetsFile(m_presets, m_clock());
    // Started in a statement of its own: g++ 12 destroys a lambda twice when
    // it is made inside a co_await expression.
    Future<void> saved =
        runOnIoThread<void>([disk = m_disk, text = std::move(text)] { disk->save(text); });
    co_await std::move(saved);
}

} // namespace qel::ui
