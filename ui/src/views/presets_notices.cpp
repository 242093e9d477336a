// Any thread.
#include "views/presets_notices.h"

#include "model/durable_file.h"
#include "model/presets_on_disk.h"

#include <cerrno>

namespace qel::ui {
namespace {

// Added as the second line after each reason that notSavedLines gives, so every "Preset not saved"
// message ends with it.
constexpr const char* kNotSavedAdvice =
    "The list keeps the change; the next store or delete that succeeds writes it to the file.";

// A write refused with EFBIG: the file would pass the file-size limit that
// the program runs under. The system's "File too large", on the temporary
// file's path, would leave the user guessing what is too large for what.
constexpr const char* kTooLargeToWrite =
    "The presets file would be larger than this program may write under its file-size limit "
    "(ulimit -f).";

// Only exactly 1 takes the singular: count(1, "entry is", "entries are") gives "1 entry is", while
// 3 gives "3 entries are".
std::string count(std::size_t number, const char* one, const char* many)
{
    return std::to_string(number) + " " + (number == 1 ? one : many);
}

// Why nothing, or not everything, was loaded.
std::string whatWentWrong(const LoadProblem& problem)
{
    using Kind = LoadProblem::Kind;
    // Kind::None yields nothing, so loadNotice adds text only when there is a backup.
    switch (problem.kind) {
    case Kind::None:
        return {};
    case Kind::Unreadable:
        return "The presets file cannot be read (" + problem.reason +
               "), so no presets were loaded, and storing one will fail until it can be read.";
    case Kind::NotAFile:
        return "The presets file is " + problem.reason +
               ", not a file, so no presets were loaded. Move or rename it to store presets.";
    case Kind::TooLarge:
        // The shift turns bytes into whole MiB, rounded down; for example, a limit of 5242880
        // bytes reads as 5.
        return "The presets file is larger than " + std::to_string(kMaxPresetsFileBytes >> 20) +
               " MiB, so it was not loaded.";
    case Kind::NotJson:
        return "The presets file is not valid JSON (at byte " + std::to_string(problem.offset) +
               "), so no presets were loaded.";
    case Kind::NotPresets:
        return "The presets file holds no \"presets\" list, so no presets were loaded.";
    // Each count above zero adds its own sentence; when both are zero, only the opening line
    // remains.
    case Kind::PartlyLoaded: {
        std::string text = "Not all of the presets file loaded:";
        if (problem.skipped > 0)
            text += " " + count(problem.skipped, "entry is", "entries are") + " not a preset.";
        if (problem.renamed > 0) {
            text += " " + count(problem.renamed, "name holds", "names hold") +
                    " text that is not Unicode, shown as \uFFFD.";
        }
        return text;
    }
    }
    // Reached only for a kind value outside the enumerators listed above.
    return {};
}

} // namespace

std::string loadNotice(const LoadProblem& problem)
{
    std::string notice = whatWentWrong(problem);
    // The backup sentence is added after whatever went wrong, whatever the kind.
    if (!problem.backup.empty()) {
        notice += " The file will be kept as it is, as " + problem.backup +
                  ", when a preset is next stored or deleted.";
    }
    return notice;
}

std::string savedNotice(const PresetSaveReport& report)
{
    std::string notice;
    // A file removed elsewhere outranks one changed elsewhere, so at most one of the two sentences
    // is said.
    if (report.removedElsewhere) {
        notice = "The presets file had been removed by another program, with the presets it "
                 "held: it now holds only the presets stored since.";
    } else if (report.changedElsewhere) {
        notice =
            "Presets from elsewhere were loaded: another program had changed the presets file.";
    }
    if (!report.backup.empty()) {
        // A space separates the sentences only when one came before.
        if (!notice.empty()) notice += " ";
        notice += "The earlier presets file was kept as " + report.backup + ".";
    }
    return notice;
}

std::vector<std::string> notSavedLines(const std::exception_ptr& failure)
{
    try {
        // Rethrowing lets the catch clauses pick the message by the exception's type, trying
        // FileError before std::exception.
        std::rethrow_exception(failure);
    } catch (const FileError& error) {
        // A non-empty standsThere says what occupies the path instead of a file; that case wins
        // over the error number.
        if (!error.standsThere().empty()) {
            return {error.path() + " is " + error.standsThere() +
                        ", not a file: move or rename it, then try again.",
                    kNotSavedAdvice};
        }
        // EFBIG swaps the system's wording for kTooLargeToWrite.
        if (error.errorNumber() == EFBIG) return {kTooLargeToWrite, kNotSavedAdvice};
        return {"Could not write " + error.path() + ": " + error.reason(), kNotSavedAdvice};
    } catch (const std::exception& error) {
        return {error.what(), kNotSavedAdvice};
    }
}

std::string unsavedReason(PresetSaveState state, const std::exception_ptr& failure)
{
    switch (state) {
    // Saved shares Saving's wording, since callers pass any state but Saved.
    case PresetSaveState::Saved:
    case PresetSaveState::Saving:
        return "The last change to the presets is still being saved.";
    case PresetSaveState::WaitingForLock:
        return "Another program is using the presets file (it holds presets.json.lock), so the "
               "last change to the presets waits to be saved.";
    case PresetSaveState::Failed:
        // Only the first line of notSavedLines, the reason, is used; the advice line is left out.
        return "The last change to the presets could not be saved. " +
               notSavedLines(failure).front();
    }
    return {};
}

} // namespace qel::ui
