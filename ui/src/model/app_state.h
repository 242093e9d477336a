// AppState: the UI's one observable state. It keeps the UI's copy of the
// engine's units, the selection (one unit by uuid, or "*" for all), the
// settings being edited, the pending unit name, the input fields' errors, the
// port-open problems and the bookkeeping of writes that wait for their
// confirmation. It starts the engine, follows its event stream and keeps its
// copy of the unit list up to date with at most one list_units out at a time.
//
// Main thread only, and no locks: asynchronous operations interleave only at
// their awaits. Every operation changes the fields first and then notifies
// (the ChangeNotifier half), so a listener reads a settled state; the derived
// values are recomputed on every read. Views read it through the getters and
// change it only through the intents below; they never write its fields.
// AppState must outlive the operations it starts (main keeps the one
// instance for the whole run).
#pragma once

#include "engine/engine.h"
#include "model/edited_settings.h"
#include "runtime/broadcast.h"
#include "runtime/change_notifier.h"
#include "runtime/future.h"
#include "runtime/subscription.h"
#include "wire/records.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace qel::ui {

// Published when no write is pending any more: the notes of the writes and
// one outcome line per unit, in order of arrival; ok when every outcome was a
// confirmation.
struct WriteReport {
    std::vector<std::string> lines;
    bool ok = true;

    bool operator==(const WriteReport&) const = default;
};

// The two lists of AppState::channelCountNotes.
struct ChannelCountNotes {
    std::vector<std::string> warnings; // asked about before writing
    std::vector<std::string> notes;    // added to the write report
};

// The selection value that stands for all units.
inline constexpr const char* kAllUnits = "*";

class AppState : public ChangeNotifier {
public:
    // The adoption window is measured on a monotonic clock, injectable so that
    // tests can stand exactly at its edge.
    using MonotonicClock = std::function<std::chrono::steady_clock::time_point()>;
    using FieldErrors = std::vector<std::pair<std::string, std::string>>; // in storing order

    // Makes the synchronous calls build_features and then default_settings.
    // The engine must outlive this state.
    explicit AppState(Engine& engine, MonotonicClock now = std::chrono::steady_clock::now);
    AppState(const AppState&) = delete;
    AppState& operator=(const AppState&) = delete;

    // Starts the engine, follows its event stream for the life of this state
    // and fetches the first unit list. Re-opens the adoption window.
    Future<void> start(bool simulate);

    // The event stream's handler: the event's own bookkeeping, then a
    // refresh of the unit list unless the event cannot change it: a report
    // equal to what the list holds for the unit, or a listed unit's text
    // line, which is taken into the list in place. While a list_units is
    // out, events ask for one more after it, however many they are.
    void onEvent(const wire::QelEvent& event);

    void ensureSelection();
    void emitReportIfIdle();
    // Replaces the edited settings; does not notify (its callers do).
    void resetEdited(const wire::QelSettings& settings);
    // The unit's name when it has reported a non-empty one, else the uuid.
    std::string unitLabel(const std::string& uuid) const;

    // Writing and reading.
    // Sends the edited settings to the selection. Empty when they were sent
    // (the confirmations follow as events); otherwise the lines that say why
    // nothing was sent.
    Future<std::vector<std::string>> write();
    ChannelCountNotes channelCountNotes() const;
    // Back to the settings the UI holds for the current unit, asking a single
    // unit to report again.
    void read();
    bool hasUnsavedChanges() const;

    // Applies a preset settings object to the edited settings; returns the
    // keys that were not usable.
    std::vector<std::string> applyPreset(const Json& settings);

    // Derived values. Unit pointers stay valid until the next event arrives
    // (a unit that leaves is dropped at once), so views must not keep them.
    bool allSelected() const;
    std::vector<const wire::UnitInfo*> sortedUnits() const;
    const wire::UnitInfo* currentUnit() const;
    std::vector<const wire::UnitInfo*> selectedUnits() const;
    const wire::QelSettings& referenceSettings() const;
    std::uint32_t rangeLow() const;  // kHz
    std::uint32_t rangeHigh() const; // kHz
    std::optional<std::size_t> channelCount() const;
    std::string displayName() const;
    const std::string& effectiveCharge() const;

    // Intents.
    void select(const std::string& value);
    void edit(const std::function<void(EditedSettings&)>& change);
    void setPendingName(const std::string& name);
    void setFieldError(const std::string& label, const std::optional<std::string>& message);
    void setCharge(const std::string& charge);

    // Fields, read-only.
    bool rfModeEnabled() const { return m_rfModeEnabled; }
    // Fetched once when this state is made and never refreshed.
    const wire::QelSettings& factoryDefaults() const { return m_factoryDefaults; }
    const std::map<std::string, wire::UnitInfo>& units() const { return m_units; }
    const std::optional<std::string>& selection() const { return m_selection; }
    const EditedSettings& edited() const { return m_edited; }
    const std::optional<std::string>& pendingName() const { return m_pendingName; }
    bool autoAdopt() const { return m_autoAdopt; }
    // Part of the keys of the delay and encryption fields: it changes when
    // the edited settings are replaced, so those fields take the new values.
    std::uint64_t generation() const { return m_generation; }
    const FieldErrors& fieldErrors() const { return m_fieldErrors; }
    const std::vector<std::string>& openProblems() const { return m_openProblems; }
    // How many of the unit's text lines the engine has dropped since it came
    // (a flooding unit); 0 when none. The engine tells them as lines of the
    // unit ("250000 text lines dropped") that are not taken as its version.
    std::uint64_t droppedLines(const std::string& uuid) const;
    const std::set<std::string>& pendingWrites() const { return m_pendingWrites; }
    // A write is under way: its call is out, or a unit has yet to confirm.
    bool writePending() const { return m_writeCallOut || !m_pendingWrites.empty(); }
    const std::vector<std::string>& writeLog() const { return m_writeLog; }
    bool writeAllOk() const { return m_writeAllOk; }
    // A listener gets only the reports published after it subscribed.
    Broadcast<WriteReport>& writeReports() { return m_writeReports; }

private:
    // How a unit's write ended, as its event told; kept while the write call
    // is out, for the units written.
    struct WriteOutcome {
        std::string line; // for the write report
        bool ok = false;
    };
    enum class OutcomeKind {
        Finished, // the unit's writeFinished
        Left,     // its disconnection
    };

    bool isOneUnitSelected() const;
    const wire::UnitInfo* unitWithSettings(const std::string& uuid) const;
    bool adoptionWindowOpen() const;
    void notePendingWriteEnded(const std::string& uuid, WriteOutcome outcome);
    bool handleBookkeeping(const wire::QelEvent& event);
    bool takeLine(const wire::event::Version& line);
    // True when it ended a pending write.
    bool noteWriteOutcome(const std::string& uuid, WriteOutcome outcome, OutcomeKind kind);
    bool hasOutcomeDuringCall(const std::string& uuid) const;
    bool mayChangeUnitList(const wire::QelEvent& event) const;
    void askForUnitList();
    Future<void> fetchUnitList();
    void applyUnitList(std::vector<wire::UnitInfo> listed);
    // What the engine made of a write call: the lines that say why nothing
    // was written, or else the units to await.
    struct WriteSent {
        std::vector<std::string> refused;
        std::vector<std::string> written;
    };
    Future<WriteSent> writeAll(bool keepCharge);
    Future<WriteSent> writeOne(bool keepCharge);
    void markWritten(const WriteSent& sent, ChannelCountNotes notes);
    void setWriteCallOut(bool out);

    Engine& m_engine;
    MonotonicClock m_now;

    bool m_autoAdopt = true;
    std::uint64_t m_generation = 0;
    std::vector<std::string> m_openProblems;
    bool m_writeAllOk = true;
    bool m_rfModeEnabled = false;
    wire::QelSettings m_factoryDefaults;
    std::map<std::string, wire::UnitInfo> m_units; // ordered by uuid, byte by byte
    std::chrono::steady_clock::time_point m_startedAt;
    FieldErrors m_fieldErrors;
    std::set<std::string> m_pendingWrites;
    bool m_writeCallOut = false; // until the engine answers a write call
    // Outcomes that came while the write call was out, by unit in the order
    // they came: a unit may confirm, or leave, before the call's reply says
    // that it was written.
    std::vector<std::pair<std::string, WriteOutcome>> m_outcomesDuringCall;
    std::vector<std::string> m_writeLog;
    Broadcast<WriteReport> m_writeReports;
    EditedSettings m_edited;
    std::optional<std::string> m_selection;
    std::optional<std::string> m_pendingName;

    // The unit list: at most one list_units is out. Events that come while
    // it is out ask for one more after it; a unit that leaves meanwhile
    // makes its answer stale (it may still hold the unit), and a stale
    // answer is not applied.
    // The counts of droppedLines, until the unit leaves.
    std::map<std::string, std::uint64_t> m_droppedLines;

    bool m_listOut = false;
    bool m_listAgain = false;
    bool m_listStale = false;
    // Text lines taken in place while the list was out, by unit: newer than
    // what its answer holds.
    std::map<std::string, std::string> m_linesSinceListAsked;
    Subscription m_events;
};

} // namespace qel::ui
