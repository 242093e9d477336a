// Main thread only (see the header): following the engine's units, the
// selection, the derived values and the setters. Writing and reading are in
// app_state_write.cpp.
#include "model/app_state.h"

#include <algorithm>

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
    m_events = m_engine.event_stream().listen(
        [this](const wire::QelEvent& event) { detach(onEvent(event)); });
    co_await refreshUnits();
}

Future<void> AppState::onEvent(wire::QelEvent event)
{
    handleBookkeeping(event);
    co_await refreshUnits();
}

void AppState::handleBookkeeping(const wire::QelEvent& event)
{
    if (const auto* gone = std::get_if<wire::event::Disconnected>(&event)) {
        m_units.erase(gone->uuid);
        // A list asked for before this event may still hold the unit.
        m_firstUsableListRequest = m_listRequestsSent + 1;
        // The unit is no longer listed, so its line names it by uuid.
        if (m_pendingWrites.contains(gone->uuid))
            notePendingWriteEnded(
                gone->uuid, gone->uuid + ": disconnected before the write was confirmed", false);
    } else if (const auto* finished = std::get_if<wire::event::WriteFinished>(&event)) {
        if (!m_pendingWrites.contains(finished->uuid)) return;
        // The unit now carries the new name, so nothing is pending for it.
        if (finished->ok && m_selection == finished->uuid) m_pendingName.reset();
        const std::string outcome = finished->ok ? "saved and confirmed" : finished->message;
        notePendingWriteEnded(finished->uuid, unitLabel(finished->uuid) + ": " + outcome,
                              finished->ok);
    } else if (const auto* problems = std::get_if<wire::event::OpenProblems>(&event)) {
        m_openProblems = problems->problems;
    }
    // Connected, settings and version events only lead to the refresh.
}

void AppState::notePendingWriteEnded(const std::string& uuid, std::string outcome, bool ok)
{
    m_pendingWrites.erase(uuid);
    m_writeLog.push_back(std::move(outcome));
    if (!ok) m_writeAllOk = false;
    emitReportIfIdle();
}

Future<void> AppState::refreshUnits()
{
    const std::uint64_t request = ++m_listRequestsSent;
    std::vector<wire::UnitInfo> listed = co_await m_engine.list_units();
    // Handlers resume in any order: an older list must not replace a newer
    // one, or the page would show a unit that has gone until the next event.
    if (request < m_firstUsableListRequest) co_return;
    m_firstUsableListRequest = request;
    applyUnitList(std::move(listed));
}

void AppState::applyUnitList(std::vector<wire::UnitInfo> listed)
{
    m_units.clear();
    for (wire::UnitInfo& unit : listed) {
        std::string uuid = unit.uuid;
        m_units.insert_or_assign(std::move(uuid), std::move(unit));
    }
    ensureSelection();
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
