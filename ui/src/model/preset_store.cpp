// Main thread, except the jobs given to the I/O thread, which touch only the
// PresetsOnDisk.
#include "model/preset_store.h"

#include "model/data_folder.h"
#include "model/presets_on_disk.h"
#include "runtime/io_thread.h"

#include <stdexcept>

namespace qel::ui {
namespace {

constexpr const char* kFileName = "/presets.json";

} // namespace

PresetStore::PresetStore(std::expected<std::string, std::string> location, LoadedPresets loaded,
                         std::shared_ptr<PresetsOnDisk> disk, WallClock clock)
    : m_clock(std::move(clock)), m_memory(std::make_shared<Memory>()), m_disk(std::move(disk))
{
    m_memory->presets = std::move(loaded.presets);
    m_memory->loadProblem = std::move(loaded.problem);
    if (location) {
        m_path = *location + kFileName;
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
    std::shared_ptr<PresetsOnDisk> disk;
    LoadedPresets loaded;
    if (location) {
        disk = std::make_shared<PresetsOnDisk>(*location + kFileName);
        Future<LoadedPresets> loading =
            runOnIoThread<LoadedPresets>([disk] { return disk->load(); });
        loaded = co_await std::move(loading);
    }
    co_return std::unique_ptr<PresetStore>(
        new PresetStore(std::move(location), std::move(loaded), std::move(disk), std::move(clock)));
}

Future<PresetSaveReport> PresetStore::add(Preset preset)
{
    return change(PresetChange::add(std::move(preset)));
}

Future<PresetSaveReport> PresetStore::replace(std::size_t index, Preset preset)
{
    return change(PresetChange::replace(index, presets().at(index), std::move(preset)));
}

Future<PresetSaveReport> PresetStore::remove(std::size_t index)
{
    return change(PresetChange::remove(index, presets().at(index)));
}

Future<PresetSaveReport> PresetStore::change(PresetChange change)
{
    // Held across the save: the store may be gone when it comes back.
    const std::shared_ptr<Memory> memory = m_memory;
    change.applyTo(memory->presets);
    memory->changed.notifyListeners();
    if (!m_disk) {
        PresetSaveReport report;
        report.failure = std::make_exception_ptr(
            std::runtime_error("presets cannot be saved: " + m_noFolderReason));
        co_return report;
    }
    memory->saving.push_back(change);
    // Started in a statement of its own: g++ 12 destroys a lambda twice when
    // it is made inside a co_await expression.
    Future<SavedPresets> saving = runOnIoThread<SavedPresets>(
        [disk = m_disk, change, now = m_clock()] { return disk->save(change, now); });
    SavedPresets saved = co_await std::move(saving);
    // The file's list as the save left it, with the changes asked for
    // meanwhile on top.
    memory->saving.pop_front();
    memory->presets = std::move(saved.presets);
    for (const PresetChange& later : memory->saving)
        later.applyTo(memory->presets);
    if (!saved.failure) memory->loadProblem = {};
    memory->changed.notifyListeners();
    co_return PresetSaveReport{saved.changedElsewhere, saved.removedElsewhere,
                               std::move(saved.backup), saved.failure};
}

} // namespace qel::ui
