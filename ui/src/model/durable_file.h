// Whole-file reads and crash-safe whole-file replacement, for the I/O thread
// (blocking calls: never on the main thread). A replaced file is either
// the old one or the complete new one after a crash or a power loss: the
// new bytes go to a temporary file beside it, reach the disk (fsync), are
// renamed over the file, and the rename itself is made durable by syncing the
// folder.
#pragma once

#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace qel::ui {

// A failed file operation: what was attempted, on which path, and the
// system's description of why it failed.
class FileError : public std::runtime_error {
public:
    FileError(const std::string& action, std::string path, int error_number);

    const std::string& path() const { return m_path; }
    const std::string& reason() const { return m_reason; }

private:
    std::string m_path;
    std::string m_reason;
};

// The file's bytes; none when there is no file at the path.
std::optional<std::string> readWholeFile(const std::string& path);

// Creates the folder and any missing parents, readable by the user only.
void createFolders(const std::string& path);

// Replaces the file at `path` with `bytes` through path + ".tmp". On a
// failure before the rename the file keeps its previous content and the
// temporary file is removed; a failure to sync the folder after it is still
// reported, with the new content in place.
void replaceFileDurably(const std::string& path, std::string_view bytes);

} // namespace qel::ui
