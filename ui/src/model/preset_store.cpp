// Main thread, except the jobs given to the I/O thread, which touch only the
// PresetsOnDisk.
#include "model/preset_store.h"

#include "model/data_folder.h"
#include "model/presets_on_disk.h"
#include "runtime/io_thread.h"
#include "runtime/main_loop.h"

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

PresetSaveState PresetStore::saveState() const
{
    if (m_memory->waitingForLock) return PresetSaveState::WaitingForLock;
    if (!m_memory->saving.empty()) return PresetSaveState::Saving;
    if (m_memory->failure) return PresetSaveState::Failed;
    return PresetSaveState::Saved;
}

Future<PresetSaveReport> PresetStore::change(PresetChange change)
{
    change.applyTo(m_memory->presets);
    if (!m_disk) return Future<PresetSaveReport>::ready(noFolder());
    return save(change, [change](PresetsOnDisk& disk, std::chrono::system_clock::time_point now,
                                 const std::function<void()>& whileWaiting) {
        return disk.save(change, now, whileWaiting);
    });
}

Future<PresetSaveReport> PresetStore::saveAgain()
{
    if (saveState() != PresetSaveState::Failed) return Future<PresetSaveReport>::ready({});
    if (!m_disk) return Future<PresetSaveReport>::ready(noFolder());
    return save(std::nullopt, [](PresetsOnDisk& disk, std::chrono::system_clock::time_point now,
                                 const std::function<void()>& whileWaiting) {
        return disk.savePending(now, whileWaiting);
    });
}

PresetSaveReport PresetStore::noFolder()
{
    PresetSaveReport report;
    report.failure =
        std::make_exception_ptr(std::runtime_error("presets cannot be saved: " + m_noFolderReason));
    m_memory->failure = report.failure;
    m_memory->changed.notifyListeners();
    return report;
}

Future<PresetSaveReport> PresetStore::save(std::optional<PresetChange> change, SaveJob job)
{
    // Held across the save: the store may be gone when it comes back.
    const std::shared_ptr<Memory> memory = m_memory;
    memory->saving.push_back(change);
    memory->changed.notifyListeners();
    // The I/O thread only tells that the save waits; the main thread, which
    // owns the memory, takes note. Weakly held, so that the memory is never
    // let go on the I/O thread.
    const std::function<void()> whileWaiting = [weak = std::weak_ptr<Memory>(memory)] {
        postToMainLoop([weak] {
            if (const std::shared_ptr<Memory> memory = weak.lock()) {
                memory->waitingForLock = true;
                memory->changed.notifyListeners();
            }
        });
    };
    // Started in a statement of its own: g++ 12 destroys a lambda twice when
    // it is made inside a co_await expression.
    Future<SavedPresets> saving =
        runOnIoThread<SavedPresets>([disk = m_disk, job = std::move(job), now = m_clock(),
                                     whileWaiting] { return job(*disk, now, whileWaiting); });
    SavedPresets saved = co_await std::move(saving);
    // The file's list as the save left it, with the changes asked for
    // meanwhile on top.
    memory->saving.pop_front();
    memory->waitingForLock = false;
    memory->presets = std::move(saved.presets);
    for (const std::optional<PresetChange>& later : memory->saving) {
        if (later) later->applyTo(memory->presets);
    }
    // Once the file holds the list, what it held before is no longer there
    // to tell about.
    if (!saved.pending) memory->loadProblem = {};
    memory->failure = saved.pending ? saved.failure : nullptr;
    memory->changed.notifyListeners();
    co_return PresetSaveReport{saved.changedElsewhere, saved.removedElsewhere,
                               std::move(saved.backup), saved.failure};
}

} // namespace qel::ui
