// PresetStore: the user's named presets, in memory and in presets.json in the
// user's data folder. Main thread only. The presets dialog reads presets()
// and changes the list through add, replace and remove: each change shows in
// the list at once, and is then saved on the I/O thread (runtime/io_thread.h),
// so the window never waits for the disk. Saves run one after the other in
// the order they were asked for, each against what the file holds then
// (PresetsOnDisk): a preset that another program or another instance added
// meanwhile is kept, and shows in the list once the save is done. The list
// is always the file's list as last read or written, with this program's
// changes that have not reached it yet applied.
#pragma once

#include "model/preset_change.h"
#include "model/presets_file.h"
#include "runtime/change_notifier.h"
#include "runtime/future.h"

#include <chrono>
#include <deque>
#include <exception>
#include <expected>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace qel::ui {

class PresetsOnDisk;

// What one change's save did, for the dialog to tell.
struct PresetSaveReport {
    // The file held presets from elsewhere: the list now shows them.
    bool changedElsewhere = false;
    // The file had been removed elsewhere (which changedElsewhere also
    // says): it now holds only what this program saved since.
    bool removedElsewhere = false;
    // Where the file that was replaced is kept, when it is.
    std::string backup;
    // Why the change did not reach the file: a FileError (durable_file.h),
    // or the reason why there is no data folder. The list keeps the change,
    // and the next change that is saved takes it along.
    std::exception_ptr failure;
};

class PresetStore {
public:
    // The clock of "lastUpdated", injectable for tests.
    using WallClock = std::function<std::chrono::system_clock::time_point()>;

    // The store of presets.json in the user's data folder, with its presets
    // loaded. Without a data folder (no usable HOME) the store is empty and
    // every save fails, saying why.
    static Future<std::unique_ptr<PresetStore>>
    open(WallClock clock = std::chrono::system_clock::now);
    // The same for presets.json in a given folder.
    static Future<std::unique_ptr<PresetStore>>
    openIn(std::string folder, WallClock clock = std::chrono::system_clock::now);

    const std::vector<Preset>& presets() const { return m_memory->presets; }

    // The presets file's full path; empty when there is no data folder.
    const std::string& path() const { return m_path; }

    // Why the file did not load whole, and where it will be kept; clean once
    // a save has replaced it.
    const LoadProblem& loadProblem() const { return m_memory->loadProblem; }

    // A new preset at the end of the list.
    Future<PresetSaveReport> add(Preset preset);
    // The preset at `index` replaced in its place, its name included.
    Future<PresetSaveReport> replace(std::size_t index, Preset preset);
    Future<PresetSaveReport> remove(std::size_t index);

    // Called whenever the list has changed, also when a save brought
    // presets from elsewhere.
    [[nodiscard]] Subscription onChange(std::function<void()> listener)
    {
        return m_memory->changed.addListener(std::move(listener));
    }

    PresetStore(const PresetStore&) = delete;
    PresetStore& operator=(const PresetStore&) = delete;

private:
    // The main thread's side, which a save still on its way may outlive
    // the store with.
    struct Memory {
        std::vector<Preset> presets;
        LoadProblem loadProblem;
        // Changes applied to the list whose saves have not come back yet,
        // oldest first.
        std::deque<PresetChange> saving;
        ChangeNotifier changed;
    };

    PresetStore(std::expected<std::string, std::string> location, LoadedPresets loaded,
                std::shared_ptr<PresetsOnDisk> disk, WallClock clock);
    static Future<std::unique_ptr<PresetStore>>
    openLocation(std::expected<std::string, std::string> location, WallClock clock);

    Future<PresetSaveReport> change(PresetChange change);

    std::string m_path;
    std::string m_noFolderReason;
    WallClock m_clock;
    std::shared_ptr<Memory> m_memory;
    // The file's side of the store, used by the I/O thread only.
    std::shared_ptr<PresetsOnDisk> m_disk;
};

} // namespace qel::ui
