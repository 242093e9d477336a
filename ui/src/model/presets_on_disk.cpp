// The I/O thread, or a test's own thread (see the header).
#include "model/presets_on_disk.h"

#include "model/durable_file.h"
#include "model/file_lock.h"

#include <cstring>
#include <optional>
#include <string_view>
#include <utility>

namespace qel::ui {
namespace {

// A hash of bytes given in pieces, the same however they are cut: what
// tells whether the file still holds what this program last read or wrote.
// Eight bytes at a time, for it runs over the whole file on every save.
class ContentHash {
public:
    void add(std::string_view bytes)
    {
        m_size += bytes.size();
        while (!bytes.empty() && m_partialBytes != 0)
            addByte(bytes);
        for (; bytes.size() >= 8; bytes.remove_prefix(8)) {
            std::uint64_t word = 0;
            std::memcpy(&word, bytes.data(), 8);
            mix(word);
        }
        while (!bytes.empty())
            addByte(bytes);
    }

    std::uint64_t value() const
    {
        ContentHash last = *this;
        last.mix(m_partial);
        last.mix(m_size);
        return last.m_hash;
    }

    std::size_t size() const { return m_size; }

private:
    void addByte(std::string_view& bytes)
    {
        m_partial |= std::uint64_t{static_cast<unsigned char>(bytes.front())}
                     << (8 * m_partialBytes);
        bytes.remove_prefix(1);
        if (++m_partialBytes == 8) {
            mix(m_partial);
            m_partial = 0;
            m_partialBytes = 0;
        }
    }

    void mix(std::uint64_t word)
    {
        m_hash = (m_hash ^ word) * 0x9E3779B97F4A7C15u;
        m_hash ^= m_hash >> 29;
    }

    std::uint64_t m_hash = 0xCBF29CE484222325u;
    std::uint64_t m_partial = 0;
    unsigned m_partialBytes = 0;
    std::size_t m_size = 0;
};

std::uint64_t hashOf(std::string_view bytes)
{
    ContentHash hash;
    hash.add(bytes);
    return hash.value();
}

// The file's text, as the decoder reads it, through the hash.
JsonSource hashedSource(FileForReading& file, ContentHash& hash)
{
    return [&file, &hash](char* into, std::size_t room) {
        const std::size_t count = file.read(into, room);
        hash.add({into, count});
        return count;
    };
}

// Nothing of the file could be loaded: it is not a presets file at all.
bool nothingLoaded(LoadProblem::Kind kind)
{
    return kind == LoadProblem::Kind::NotJson || kind == LoadProblem::Kind::NotPresets;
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

PresetsOnDisk::PresetsOnDisk(std::string path, std::size_t maxBytes)
    : m_path(std::move(path)), m_maxBytes(maxBytes)
{
}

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
    try {
        const std::string target = finalTarget(m_path);
        FileForReading file = FileForReading::open(target, m_maxBytes);
        if (file.status() == FileForReading::Status::Missing) return {};
        ContentHash hash;
        LoadedPresets loaded;
        if (file.status() == FileForReading::Status::Open)
            loaded = decodePresetsFile(hashedSource(file, hash));
        // Too large from the start, or grown so while it was read.
        if (file.status() == FileForReading::Status::TooLarge) {
            m_known = unwhole();
            loaded = {};
            loaded.problem.kind = LoadProblem::Kind::TooLarge;
        } else {
            m_known = {.exists = true,
                       .read = true,
                       .size = hash.size(),
                       .hash = hash.value(),
                       .whole = loaded.problem.clean(),
                       .presets = loaded.presets};
        }
        if (!loaded.problem.clean()) loaded.problem.backup = nextBackupName(target);
        return loaded;
    } catch (const FileError& error) {
        m_known = unwhole();
        return {{}, unreadable(error)};
    }
}

SavedPresets PresetsOnDisk::save(const PresetChange& change,
                                 std::chrono::system_clock::time_point now,
                                 const WaitingCall& whileWaiting)
{
    m_pending.push_back(change);
    return savePending(now, whileWaiting);
}

SavedPresets PresetsOnDisk::savePending(std::chrono::system_clock::time_point now,
                                        const WaitingCall& whileWaiting)
{
    SavedPresets saved;
    try {
        const std::string target = finalTarget(m_path);
        createFolders(parentFolder(m_path));
        createFolders(parentFolder(target));
        const ExclusiveFileLock lock(target + ".lock", target, whileWaiting);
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
        saved.removedElsewhere = current.removedElsewhere;
        if (unsynced) saved.failure = std::make_exception_ptr(*unsynced);
    } catch (...) {
        saved.failure = std::current_exception();
        saved.presets = withPending(m_known.presets);
        saved.pending = !m_pending.empty();
    }
    return saved;
}

PresetsOnDisk::Current PresetsOnDisk::readCurrent(const std::string& target) const
{
    FileForReading file = FileForReading::open(target, m_maxBytes);
    if (file.status() == FileForReading::Status::Missing) {
        // Removed elsewhere: its presets went with it.
        const bool removed = m_known.exists && !m_known.presets.empty();
        return {.presets = {}, .changedElsewhere = removed, .removedElsewhere = removed};
    }
    // Whether it still holds what this program knows: then it need not be
    // decoded again.
    ContentHash hash;
    std::string piece(1 << 16, '\0');
    while (const std::size_t count = file.read(piece.data(), piece.size()))
        hash.add({piece.data(), count});
    if (file.status() == FileForReading::Status::TooLarge)
        return {.presets = m_known.presets, .needsBackup = true};
    if (m_known.read && hash.size() == m_known.size && hash.value() == m_known.hash)
        return {.presets = m_known.presets, .needsBackup = !m_known.whole};
    file.rewind();
    LoadedPresets loaded =
        decodePresetsFile([&file](char* into, std::size_t room) { return file.read(into, room); });
    // A file that is no presets file at all has no list to add to: the
    // change goes on this program's list, and the file to the backup. So
    // does one that grew too large since.
    if (nothingLoaded(loaded.problem.kind) || file.status() == FileForReading::Status::TooLarge)
        return {.presets = m_known.presets, .needsBackup = true};
    const bool changed = loaded.presets != m_known.presets;
    return {.presets = std::move(loaded.presets),
            .changedElsewhere = changed,
            .needsBackup = !loaded.problem.clean()};
}

std::vector<Preset> PresetsOnDisk::withPending(std::vector<Preset> presets) const
{
    for (const PresetChange& change : m_pending)
        change.applyTo(presets);
    return presets;
}

} // namespace qel::ui
