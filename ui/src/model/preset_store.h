// PresetStore: the user's named presets, in memory and in presets.json in the
// user's data folder. Main thread only: the presets dialog reads and changes
// presets() directly and calls save() after every change. Reading and
// writing the file happen on the I/O thread (runtime/io_thread.h), so the window
// never waits for the disk; saves run one after the other in the order they
// were asked for, each with the list as it was when asked.
//
// A file that did not load cleanly (unreadable, not well-formed, or with
// items that were skipped) is kept as presets.json.bak before the first save
// replaces it, so a hand-edit gone wrong never costs the user their presets.
#pragma once

#include "model/presets_file.h"
#include "runtime/future.h"

#include <chrono>
#include <expected>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace qel::ui {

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

    // The presets of the file at `path`: none when there is no file, and
    // none (not clean) when it cannot be read or is not a presets file.
    static Future<LoadedPresets> load(std::string path);

    // Writes the whole list; completes once the file has been replaced (and
    // the replacement is on disk). Fails with a FileError (durable_file.h) or
    // the missing data folder's reason; the file then keeps its previous
    // content (unless only the final sync of its folder failed), and the
    // list in memory keeps its changes.
    Future<void> save();

    std::vector<Preset>& presets() { return m_presets; }
    const std::vector<Preset>& presets() const { return m_presets; }

    // The presets file's full path; empty when there is no data folder.
    const std::string& path() const { return m_path; }

    PresetStore(const PresetStore&) = delete;
    PresetStore& operator=(const PresetStore&) = delete;

private:
    class Disk;

    PresetStore(std::expected<std::string, std::string> location, LoadedPresets loaded,
                WallClock clock);
    static Future<std::unique_ptr<PresetStore>>
    openLocation(std::expected<std::string, std::string> location, WallClock clock);

    std::string m_path;
    std::string m_noFolderReason;
    std::vector<Preset> m_presets;
    WallClock m_clock;
    // The file's side of the store, used by the I/O thread only.
    std::shared_ptr<Disk> m_disk;
};

} // namespace qel::ui
