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
//
// Whether every change has reached the file is part of the state
// (saveState), for the dialog to tell and for the window to wait for
// before the program quits: a save may wait for another program that holds
// the file's lock, and a change whose save failed stays pending until a
// later save (or saveAgain) brings it to the file.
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
#include <optional>
#include <string>
#include <vector>

namespace qel::ui {

class PresetsOnDisk;
struct SavedPresets;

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

// Whether the changes made here have reached the file.
enum class PresetSaveState {
    Saved,          // every change is in the file
    Saving,         // a save is on its way
    WaitingForLock, // a save waits for another program to let go of the file's lock
    Failed,         // a change could not be saved (saveFailure says why) and is pending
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

    PresetSaveState saveState() const;
    bool hasUnsavedChanges() const { return saveState() != PresetSaveState::Saved; }
    // Why the pending changes could not be saved, while the state is Failed.
    std::exception_ptr saveFailure() const { return m_memory->failure; }

    // Saves the changes that could not be saved again, by themselves. Does
    // nothing (a report without a failure) unless the state is Failed.
    Future<PresetSaveReport> saveAgain();

    // Called whenever the list or the save state has changed, also when a
    // save brought presets from elsewhere.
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
        // The saves that have not come back yet, oldest first: each with
        // the change it was asked for (none for saveAgain), applied to the
        // list already.
        std::deque<std::optional<PresetChange>> saving;
        // A save on its way waits for the file's lock.
        bool waitingForLock = false;
        // Why changes are pending, since the last save failed.
        std::exception_ptr failure;
        ChangeNotifier changed;
    };

    // One save on the I/O thread: the disk's save of a change, or of what is
    // pending.
    using SaveJob =
        std::function<SavedPresets(PresetsOnDisk& disk, std::chrono::system_clock::time_point now,
                                   const std::function<void()>& whileWaiting)>;

    PresetStore(std::expected<std::string, std::string> location, LoadedPresets loaded,
                std::shared_ptr<PresetsOnDisk> disk, WallClock clock);
    static Future<std::unique_ptr<PresetStore>>
    openLocation(std::expected<std::string, std::string> location, WallClock clock);

    Future<PresetSaveReport> change(PresetChange change);
    Future<PresetSaveReport> save(std::optional<PresetChange> change, SaveJob job);
    // Without a data folder nothing is saved, and every change is pending.
    PresetSaveReport noFolder();

    std::string m_path;
    std::string m_noFolderReason;
    WallClock m_clock;
    std::shared_ptr<Memory> m_memory;
    // The file's side of the store, used by the I/O thread only.
    std::shared_ptr<PresetsOnDisk> m_disk;
};

} // namespace qel::ui
