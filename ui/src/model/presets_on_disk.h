// PresetsOnDisk: presets.json as this program last read or wrote it, and the
// changes this program makes to it. Every process that saves presets takes
// one lock first (the file's name + ".lock", beside the file), and holds it
// from reading what the file holds now to the rename that replaces it. When
// the file changed since this program last read or wrote it (another
// instance, another program, a hand edit), the change is applied to the
// list it holds now, so that neither side's presets are lost. What would be
// lost by replacing a file (a file that did not load whole, one too large to
// load) is kept as a backup first. A presets.json that is a symbolic link is
// followed: the file it points to is replaced, in its own folder.
//
// A change that could not be saved stays pending, shown in the list, and
// goes to the file with the next change that can be (or when the pending
// changes are saved again by themselves).
//
// Blocking calls: the I/O thread in the program (PresetStore), or a test's
// own thread or process; one thread at a time.
#pragma once

#include "model/preset_change.h"
#include "model/presets_file.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <string>
#include <vector>

namespace qel::ui {

// A larger presets file is not loaded: it would hold more presets than
// anyone keeps, and loading it would hold the program's memory.
inline constexpr std::size_t kMaxPresetsFileBytes = 256u << 20;

struct SavedPresets {
    // The file's list as it is now, with the changes that could not be
    // saved applied.
    std::vector<Preset> presets;
    // The file held presets from elsewhere: the list now shows them.
    bool changedElsewhere = false;
    // The file that held presets had been removed since this program last
    // read or wrote it: it now holds only what this program saved since.
    bool removedElsewhere = false;
    // Where the file that was replaced is kept, when it is.
    std::string backup;
    // Why the change did not reach the file (or, when the file was replaced
    // but its folder could not be synced, why it may not survive a crash).
    std::exception_ptr failure;
    // Changes that have not reached the file are left: the failure says why.
    bool pending = false;
};

class PresetsOnDisk {
public:
    // A larger file (kMaxPresetsFileBytes unless told) is not loaded.
    explicit PresetsOnDisk(std::string path, std::size_t maxBytes = kMaxPresetsFileBytes);

    // Reads the file and remembers what it held.
    LoadedPresets load();

    // Called, on the saving thread, when another process holds the file's
    // lock: the save waits for it.
    using WaitingCall = std::function<void()>;

    // Applies the change (and any that are pending) to the file's list as it
    // is now, and replaces the file with the result, saved at `now`.
    SavedPresets save(const PresetChange& change, std::chrono::system_clock::time_point now,
                      const WaitingCall& whileWaiting = {});

    // The same for the changes that are pending, with none added.
    SavedPresets savePending(std::chrono::system_clock::time_point now,
                             const WaitingCall& whileWaiting = {});

private:
    // What the file held when this program last read or wrote it.
    struct Known {
        bool exists = false;
        bool read = false; // its bytes were read, and these are their size and hash
        std::size_t size = 0;
        std::uint64_t hash = 0;
        bool whole = true; // the presets are all it held
        std::vector<Preset> presets;
    };

    // The list to apply the changes to, under the lock.
    struct Current {
        std::vector<Preset> presets;
        bool changedElsewhere = false;
        bool removedElsewhere = false;
        bool needsBackup = false;
    };

    Current readCurrent(const std::string& target) const;
    std::vector<Preset> withPending(std::vector<Preset> presets) const;

    std::string m_path;
    std::size_t m_maxBytes;
    Known m_known;
    std::vector<PresetChange> m_pending;
};

} // namespace qel::ui
