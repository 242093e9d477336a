// The I/O thread, or a test's own thread (see the header).
#include "model/presets_on_disk.h"

#include "model/durable_file.h"
#include "model/file_lock.h"

#include <functional>
#include <optional>
#include <utility>

namespace qel::ui {
namespace {

std::size_t hashOf(std::string_view bytes)
{
    return std::hash<std::string_view>{}(bytes);
}

// Nothing of the file could be loaded: it is not a presets file at all.
bool nothingLoaded(LoadProblem::Kind kind)
{
    return kind == LoadProblem::Kind::NotJson || kind == LoadProblem::Kind::TooDeep ||
           kind == LoadProblem::Kind::NotPresets;
}

LoadProblem unreadable(const FileError& error)
{
    LoadProblem problem;
    if (error.standsThere().empty()) {
        problem.kind = LoadProblem::Kind::Unreadable;
        problem.reason = error.reason();
    } else {
        problem.kind = LoadProblem::Kind::NotAFile;
        problem.reason = error.standsThere();
    }
    return problem;
}

} // namespace

PresetsOnDisk::PresetsOnDisk(std::string path) : m_path(std::move(path)) {}

LoadedPresets PresetsOnDisk::load()
{
    m_known = {};
    // There, but none of it is held here.
    const auto unwhole = [] {
        Known known;
        known.exists = true;
        known.whole = false;
        return known;
    };
    std::string target;
    WholeFile file;
    try {
        target = finalTarget(m_path);
        file = readWholeFile(target, kMaxPresetsFileBytes);
    } catch (const FileError& error) {
        m_known = unwhole();
        return {{}, unreadable(error)};
    }
    LoadedPresets loaded;
    switch (file.status) {
    case WholeFile::Status::Missing:
        return loaded;
    case WholeFile::Status::TooLarge:
        m_known = unwhole();
        loaded.problem.kind = LoadProblem::Kind::TooLarge;
        break;
    case WholeFile::Status::Read:
        loaded = decodePresetsFile(file.bytes);
        m_known = {.exists = true,
                   .read = true,
                   .size = file.bytes.size(),
                   .hash = hashOf(file.bytes),
                   .whole = loaded.problem.clean(),
                   .presets = loaded.presets};
        break;
    }
    if (!loaded.problem.clean()) loaded.problem.backup = nextBackupName(target);
    return loaded;
}

SavedPresets PresetsOnDisk::save(const PresetChange& change,
                                 std::chrono::system_clock::time_point now)
{
    m_pending.push_back(change);
    SavedPresets saved;
    try {
        const std::string target = finalTarget(m_path);
        createFolders(parentFolder(m_path));
        createFolders(parentFolder(target));
        const ExclusiveFileLock lock(target + ".lock");
        Current current = readCurrent(target);
        std::vector<Preset> presets = withPending(std::move(current.presets));
        if (current.needsBackup) saved.backup = keepBackup(target);
        const std::string text = encodePresetsFile(presets, now);
        std::optional<FileError> unsynced = replaceFileDurably(target, text);
        // From here on the file holds the change.
        m_pending.clear();
        m_known = {.exists = true,
                   .read = true,
                   .size = text.size(),
                   .hash = hashOf(text),
                   .whole = true,
                   .presets = presets};
        saved.presets = std::move(presets);
        saved.changedElsewhere = current.changedElsewhere;
        if (unsynced) saved.failure = std::make_exception_ptr(*unsynced);
    } catch (...) {
        saved.failure = std::current_exception();
        saved.presets = withPending(m_known.presets);
    }
    return saved;
}

PresetsOnDisk::Current PresetsOnDisk::readCurrent(const std::string& target) const
{
    WholeFile file = readWholeFile(target, kMaxPresetsFileBytes);
    switch (file.status) {
    case WholeFile::Status::Missing:
        // Removed elsewhere: its presets went with it.
        return {{}, m_known.exists && !m_known.presets.empty(), false};
    case WholeFile::Status::TooLarge:
        return {m_known.presets, false, true};
    case WholeFile::Status::Read:
        break;
    }
    if (m_known.read && file.bytes.size() == m_known.size && hashOf(file.bytes) == m_known.hash)
        return {m_known.presets, false, !m_known.whole};
    LoadedPresets loaded = decodePresetsFile(file.bytes);
    // A file that is no presets file at all has no list to add to: the
    // change goes on this program's list, and the file to the backup.
    if (nothingLoaded(loaded.problem.kind)) return {m_known.presets, false, true};
    const bool changed = loaded.presets != m_known.presets;
    return {std::move(loaded.presets), changed, !loaded.problem.clean()};
}

std::vector<Preset> PresetsOnDisk::withPending(std::vector<Preset> presets) const
{
    for (const PresetChange& change : m_pending)
        change.applyTo(presets);
    return presets;
}

} // namespace qel::ui
