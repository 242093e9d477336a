// Main thread only (see the header): following the engine's units, the
// selection, the derived values and the setters. Writing and reading are in
// app_state_write.cpp.
#include "model/app_state.h"

#include "wire/dropped_lines.h"

#include <algorithm>
#include <type_traits>
#include <variant>

namespace qel::ui {
namespace {

// A unit's settings may replace the edited settings only this soon after
// start-up: later, the user may already be looking at what is edited.
constexpr auto kAdoptionWindow = std::chrono::seconds(10);

} // namespace

AppState::AppState(Engine& engine, MonotonicClock now) : m_engine(engine), m_now(std::move(now))
{
    m_rfModeEnabled = m_engine.build_features().rfModeEnabled;
    m_startedAt = m_now();
    m_factoryDefaults = m_engine.default_settings();
    // Made before the build's flag is applied to edited settings: this first
    // copy offers the RF mode; every later one follows rfModeEnabled.
    m_edited = EditedSettings::fromBridge(m_factoryDefaults);
}

Future<void> AppState::start(bool simulate)
{
    m_startedAt = m_now();
    co_await m_engine.start(simulate);
    // Kept for the life of this state. No error handler: an error ends the
    // stream, and it goes to the handler of uncaught errors like a failed
    // refresh does.
    m_events =
        m_engine.event_stream().listen([this](const wire::QelEvent& event) { onEvent(event); });
    co_await fetchUnitList();
}

void AppState::onEvent(const wire::QelEvent& event)
{
    // Checked before the bookkeeping, which may drop the unit.
    const bool list_may_change = mayChangeUnitList(event);
    if (handleBookkeeping(event)) notifyListeners();
    if (list_may_change) askForUnitList();
}

bool AppState::handleBookkeeping(const wire::QelEvent& event)
{
    if (const auto* gone = std::get_if<wire::event::Disconnected>(&event)) {
        const bool listed = m_units.erase(gone->uuid) != 0;
        m_droppedLines.erase(gone->uuid);
        // A list asked for before this event may still hold the unit.
        if (m_listOut) m_listStale = true;
        if (listed) ensureSelection();
        // The unit is no longer listed, so its line names it by uuid.
        const bool ended = noteWriteOutcome(
            gone->uuid, {gone->uuid + ": disconnected before the write was confirmed", false},
            OutcomeKind::Left);
        return listed || ended;
    }
    if (const auto* finished = std::get_if<wire::event::WriteFinished>(&event)) {
        const std::string outcome = finished->ok ? "saved and confirmed" : finished->message;
        return noteWriteOutcome(finished->uuid,
                                {unitLabel(finished->uuid) + ": " + outcome, finished->ok},
                                OutcomeKind::Finished);
    }
    if (const auto* problems = std::get_if<wire::event::OpenProblems>(&event)) {
        // The engine sends them only when they changed.
        m_openProblems = problems->problems;
        return true;
    }
    if (const auto* line = std::get_if<wire::event::Version>(&event)) return takeLine(*line);
    // Connected and settings events only lead to the refresh.
    return false;
}

bool AppState::takeLine(const wire::event::Version& line)
{
    // The engine's count of lines it dropped is no line of the unit's: the
    // version stays, and the counts add up beside it.
    if (const auto dropped = wire::dropped_lines_count(line.text)) {
        m_droppedLines[line.uuid] += *dropped;
        return m_units.contains(line.uuid);
    }
    // A listed unit's last text line is all that a line changes in the list,
    // so it is taken in place. A list out now may have been taken before it.
    const auto unit = m_units.find(line.uuid);
    if (unit == m_units.end()) return false;
    if (m_listOut) m_linesSinceListAsked.insert_or_assign(line.uuid, line.text);
    if (unit->second.version == line.text) return false;
    unit->second.version = line.text;
    return true;
}

std::uint64_t AppState::droppedLines(const std::string& uuid) const
{
    const auto counted = m_droppedLines.find(uuid);
    return counted == m_droppedLines.end() ? 0 : counted->second;
}

bool AppState::noteWriteOutcome(const std::string& uuid, WriteOutcome outcome, OutcomeKind kind)
{
    if (m_pendingWrites.contains(uuid)) {
        notePendingWriteEnded(uuid, std::move(outcome));
        return true;
    }
    // The call that wrote the unit may not have been answered yet: kept for
    // its reply. A unit's own outcome outweighs its leaving: it confirmed
    // before it went, or it was written again once it was back.
    if (!m_writeCallOut) return false;
    const auto kept = std::find_if(m_outcomesDuringCall.begin(), m_outcomesDuringCall.end(),
                                   [&](const auto& entry) { return entry.first == uuid; });
    if (kept == m_outcomesDuringCall.end()) {
        m_outcomesDuringCall.emplace_back(uuid, std::move(outcome));
    } else if (kind == OutcomeKind::Finished) {
        kept->second = std::move(outcome);
    }
    return false;
}

bool AppState::hasOutcomeDuringCall(const std::string& uuid) const
{
    return std::ranges::any_of(m_outcomesDuringCall,
                               [&](const auto& entry) { return entry.first == uuid; });
}

void AppState::notePendingWriteEnded(const std::string& uuid, WriteOutcome outcome)
{
    m_pendingWrites.erase(uuid);
    // The unit now carries the new name, so nothing is pending for it.
    if (outcome.ok && m_selection == uuid) m_pendingName.reset();
    m_writeLog.push_back(std::move(outcome.line));
    if (!outcome.ok) m_writeAllOk = false;
    emitReportIfIdle();
}

bool AppState::mayChangeUnitList(const wire::QelEvent& event) const
{
    return std::visit(
        [&](const auto& happened) {
            using E = std::decay_t<decltype(happened)>;
            if constexpr (std::is_same_v<E, wire::event::Settings>) {
                // The list out may have been taken before this report: only
                // the next one is sure to follow it.
                if (m_listOut) return true;
                const wire::UnitInfo* unit = unitWithSettings(happened.uuid);
                return unit == nullptr || *unit->settings != happened.settings;
            } else if constexpr (std::is_same_v<E, wire::event::Version>) {
                // A listed unit's line is taken in place (takeLine).
                return !m_units.contains(happened.uuid);
            } else if constexpr (std::is_same_v<E, wire::event::WriteFinished> ||
                                 std::is_same_v<E, wire::event::OpenProblems>) {
                // Nothing that the list holds: the report that confirms a
                // write comes as an event of its own.
                return false;
            } else {
                return true; // a unit came or went
            }
        },
        event);
}

void AppState::askForUnitList()
{
    if (m_listOut) {
        m_listAgain = true;
        return;
    }
    detach(fetchUnitList());
}

Future<void> AppState::fetchUnitList()
{
    m_listOut = true;
    m_listAgain = false;
    m_listStale = false;
    m_linesSinceListAsked.clear();
    std::vector<wire::UnitInfo> listed;
    try {
        listed = co_await m_engine.list_units();
    } catch (...) {
        // The list stays as it was; the next event asks again.
        m_listOut = false;
        throw;
    }
    m_listOut = false;
    if (!m_listStale) applyUnitList(std::move(listed));
    if (m_listAgain) detach(fetchUnitList());
}

void AppState::applyUnitList(std::vector<wire::UnitInfo> listed)
{
    std::map<std::string, wire::UnitInfo> units;
    for (wire::UnitInfo& unit : listed) {
        std::string uuid = unit.uuid;
        units.insert_or_assign(std::move(uuid), std::move(unit));
    }
    // Lines that came while the list was out are newer than what it holds.
    for (auto& [uuid, text] : m_linesSinceListAsked) {
        if (const auto unit = units.find(uuid); unit != units.end())
            unit->second.version = std::move(text);
    }
    m_linesSinceListAsked.clear();
    const bool same_units = units == m_units;
    const std::optional<std::string> selection = m_selection;
    const std::uint64_t generation = m_generation;
    m_units = std::move(units);
    ensureSelection();
    // Nothing that a view shows has changed: no notification, and no page
    // refresh for it.
    if (same_units && m_selection == selection && m_generation == generation) return;
    notifyListeners();
}

void AppState::ensureSelection()
{
    if (isOneUnitSelected() && !m_units.contains(*m_selection)) {
        m_selection.reset();
        m_pendingName.reset();
    }
    if (allSelected() && m_units.size() < 2) m_selection.reset();
    if (!m_selection && !m_units.empty()) m_selection = m_units.begin()->first;

    const wire::UnitInfo* current = currentUnit();
    if (m_autoAdopt && current != nullptr && current->settings && adoptionWindowOpen())
        resetEdited(*current->settings);
}

bool AppState::adoptionWindowOpen() const
{
    return m_now() - m_startedAt < kAdoptionWindow;
}

void AppState::resetEdited(const wire::QelSettings& settings)
{
    m_edited = EditedSettings::fromBridge(settings, m_rfModeEnabled);
    m_pendingName.reset();
    m_autoAdopt = false;
    m_fieldErrors.clear();
    ++m_generation;
}

void AppState::emitReportIfIdle()
{
    if (!m_pendingWrites.empty()) return;
    const WriteReport report{m_writeLog, m_writeAllOk};
    m_writeLog.clear();
    m_writeAllOk = true;
    // After the reset: a listener may start the next write at once.
    m_writeReports.publish(report);
}

std::string AppState::unitLabel(const std::string& uuid) const
{
    const wire::UnitInfo* unit = unitWithSettings(uuid);
    if (unit != nullptr && !unit->settings->unitName.empty()) return unit->settings->unitName;
    return uuid;
}

bool AppState::allSelected() const
{
    return m_selection == kAllUnits;
}

bool AppState::isOneUnitSelected() const
{
    return m_selection && *m_selection != kAllUnits;
}

const wire::UnitInfo* AppState::unitWithSettings(const std::string& uuid) const
{
    const auto found = m_units.find(uuid);
    if (found == m_units.end() || !found->second.settings) return nullptr;
    return &found->second;
}

std::vector<const wire::UnitInfo*> AppState::sortedUnits() const
{
    std::vector<const wire::UnitInfo*> sorted;
    sorted.reserve(m_units.size());
    for (const auto& entry : m_units)
        sorted.push_back(&entry.second);
    return sorted;
}

const wire::UnitInfo* AppState::currentUnit() const
{
    if (allSelected()) {
        for (const auto& entry : m_units) {
            if (entry.second.settings) return &entry.second;
        }
        return nullptr;
    }
    if (!m_selection) return nullptr;
    const auto found = m_units.find(*m_selection);
    return found == m_units.end() ? nullptr : &found->second;
}

std::vector<const wire::UnitInfo*> AppState::selectedUnits() const
{
    if (allSelected()) return sortedUnits();
    if (!m_selection) return {};
    const auto found = m_units.find(*m_selection);
    if (found == m_units.end()) return {};
    return {&found->second};
}

const wire::QelSettings& AppState::referenceSettings() const
{
    const wire::UnitInfo* current = currentUnit();
    if (current != nullptr && current->settings) return *current->settings;
    return m_factoryDefaults;
}

std::uint32_t AppState::rangeLow() const
{
    const wire::UnitInfo* current = currentUnit();
    if (current == nullptr || !current->settings) return m_factoryDefaults.minFreq;
    if (!allSelected()) return current->settings->minFreq;
    // All units: the range that every unit can take.
    std::uint32_t low = 0;
    for (const auto& [uuid, unit] : m_units) {
        if (unit.settings) low = std::max(low, unit.settings->minFreq);
    }
    return low;
}

std::uint32_t AppState::rangeHigh() const
{
    const wire::UnitInfo* current = currentUnit();
    if (current == nullptr || !current->settings) return m_factoryDefaults.maxFreq;
    if (!allSelected()) return current->settings->maxFreq;
    std::uint32_t high = current->settings->maxFreq;
    for (const auto& [uuid, unit] : m_units) {
        if (unit.settings) high = std::min(high, unit.settings->maxFreq);
    }
    return high;
}

std::optional<std::size_t> AppState::channelCount() const
{
    std::optional<std::size_t> smallest;
    for (const wire::UnitInfo* unit : selectedUnits()) {
        if (!unit->settings) continue;
        const std::size_t count = unit->settings->channels.size();
        if (!smallest || count < *smallest) smallest = count;
    }
    return smallest;
}

std::string AppState::displayName() const
{
    if (m_pendingName) return *m_pendingName;
    const wire::UnitInfo* current = currentUnit();
    if (current != nullptr && current->settings) return current->settings->unitName;
    return {};
}

const std::string& AppState::effectiveCharge() const
{
    return m_edited.chargeEdited ? m_edited.charge : referenceSettings().charge;
}

void AppState::select(const std::string& value)
{
    if (m_selection == value) return;
    m_selection = value;
    m_pendingName.reset();
    notifyListeners();
}

void AppState::edit(const std::function<void(EditedSettings&)>& change)
{
    change(m_edited);
    m_autoAdopt = false;
    notifyListeners();
}

void AppState::setPendingName(const std::string& name)
{
    const wire::UnitInfo* current = currentUnit();
    // Giving the unit back its own name is no change to write.
    if (current != nullptr && current->settings && current->settings->unitName == name) {
        m_pendingName.reset();
    } else {
        m_pendingName = name;
    }
    m_autoAdopt = false;
    notifyListeners();
}

void AppState::setFieldError(const std::string& label, const std::optional<std::string>& message)
{
    const auto entry = std::find_if(m_fieldErrors.begin(), m_fieldErrors.end(),
                                    [&](const auto& stored) { return stored.first == label; });
    if (!message) {
        if (entry == m_fieldErrors.end()) return;
        m_fieldErrors.erase(entry);
    } else if (entry == m_fieldErrors.end()) {
        m_fieldErrors.emplace_back(label, *message);
    } else {
        // A changed message keeps the entry's place in the order of storing.
        if (entry->second == *message) return;
        entry->second = *message;
    }
    notifyListeners();
}

void AppState::setCharge(const std::string& charge)
{
    edit([&](EditedSettings& edited) {
        edited.charge = charge;
        edited.chargeEdited = true;
    });
}

std::vector<std::string> AppState::applyPreset(const Json& settings)
{
    std::vector<std::string> unusable = m_edited.applyJson(settings);
    m_autoAdopt = false;
    m_fieldErrors.clear();
    ++m_generation;
    notifyListeners();
    return unusable;
}

} // namespace qel::ui
