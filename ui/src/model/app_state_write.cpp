// Main thread only: AppState's write and read flows. A write is sent here and
// confirmed later, unit by unit, by the engine's events (app_state.cpp).
#include "model/app_state.h"

#include <algorithm>
#include <utility>

namespace qel::ui {
namespace {

// "channel 9" for one channel, "channels 9–10" (an en dash) for several.
std::string channelSpan(std::size_t first, std::size_t last)
{
    if (first == last) return "channel " + std::to_string(first);
    return "channels " + std::to_string(first) + "\u2013" + std::to_string(last);
}

std::string nameOrUuid(const std::string& name, const std::string& uuid)
{
    return name.empty() ? uuid : name;
}

std::string joined(const std::vector<std::size_t>& numbers)
{
    std::string text;
    for (const std::size_t number : numbers) {
        if (!text.empty()) text += ", ";
        text += std::to_string(number);
    }
    return text;
}

} // namespace

ChannelCountNotes AppState::channelCountNotes() const
{
    ChannelCountNotes result;
    const std::size_t edited_count = m_edited.channels.size();
    for (const wire::UnitInfo* unit : selectedUnits()) {
        if (!unit->settings) continue;
        const std::size_t unit_count = unit->settings->channels.size();
        if (unit_count == edited_count) continue;
        const std::string head = nameOrUuid(unit->settings->unitName, unit->uuid) + " has " +
                                 std::to_string(unit_count) + " channels: ";
        if (unit_count > edited_count) {
            result.notes.push_back(head + channelSpan(edited_count + 1, unit_count) +
                                   " kept as they were");
            continue;
        }
        const std::string note = head + channelSpan(unit_count + 1, edited_count) + " not written";
        result.notes.push_back(note);
        std::vector<std::size_t> enabled;
        for (std::size_t position = unit_count; position < edited_count; ++position) {
            if (m_edited.channels[position].channelEnable) enabled.push_back(position + 1);
        }
        if (!enabled.empty())
            result.warnings.push_back(note + " (enabled: " + joined(enabled) + ")");
    }
    return result;
}

Future<std::vector<std::string>> AppState::write()
{
    const wire::UnitInfo* current = currentUnit();
    if (!m_selection || current == nullptr || !current->settings)
        co_return std::vector<std::string>{"No QEL connected."};
    if (writePending())
        co_return std::vector<std::string>{"Still waiting for the previous write to be confirmed."};
    if (!m_fieldErrors.empty()) {
        std::vector<std::string> lines{"Fix these fields first:"};
        for (const auto& [label, message] : m_fieldErrors)
            lines.push_back(label + ": " + message);
        co_return lines;
    }
    // The notes describe what is sent, so they are made before sending.
    ChannelCountNotes notes = channelCountNotes();
    const bool keep_charge = !m_edited.chargeEdited;
    // Pending from now: a second write before the engine answers this one
    // would send the settings twice.
    setWriteCallOut(true);
    // Made before the await, not inside it: g++ 12 evaluates both operands
    // of a conditional that is awaited.
    Future<WriteSent> call = allSelected() ? writeAll(keep_charge) : writeOne(keep_charge);
    WriteSent sent;
    try {
        sent = co_await std::move(call);
    } catch (...) {
        m_outcomesDuringCall.clear();
        setWriteCallOut(false);
        throw;
    }
    m_writeCallOut = false;
    if (sent.refused.empty()) markWritten(sent, std::move(notes));
    m_outcomesDuringCall.clear();
    notifyListeners();
    co_return sent.refused;
}

void AppState::setWriteCallOut(bool out)
{
    m_writeCallOut = out;
    notifyListeners();
}

Future<AppState::WriteSent> AppState::writeAll(bool keepCharge)
{
    // The engine writes every unit it holds, or none, and an accepted write
    // names no unit: the units asked for are those listed now.
    std::vector<std::string> asked;
    for (const auto& [uuid, unit] : m_units)
        asked.push_back(uuid);
    const std::vector<wire::UnitWriteResult> results =
        co_await m_engine.write_all_units(m_edited.toBridge(), keepCharge);
    WriteSent sent;
    for (const wire::UnitWriteResult& unit : results) {
        for (const std::string& problem : unit.problems)
            sent.refused.push_back(nameOrUuid(unit.unitName, unit.uuid) + ": " + problem);
    }
    if (!sent.refused.empty()) {
        sent.refused.insert(sent.refused.begin(),
                            "Nothing was written. These units cannot take the settings:");
        co_return sent;
    }
    // Awaited: the units asked for that are still listed, and those whose
    // outcome came while the call was out. One that left the list without
    // an outcome yet may have left before the engine wrote: its
    // disconnection is still to come and would end it, but nothing says
    // it was written. A unit that came meanwhile is not awaited, for the
    // same reason; its outcome changes nothing.
    for (std::string& uuid : asked) {
        if (m_units.contains(uuid) || hasOutcomeDuringCall(uuid))
            sent.written.push_back(std::move(uuid));
    }
    co_return sent;
}

Future<AppState::WriteSent> AppState::writeOne(bool keepCharge)
{
    // Taken now: the user may select another unit while the call is out.
    const std::string uuid = *m_selection;
    m_edited.unitName = displayName();
    const bool keep_name = !m_pendingName;
    WriteSent sent;
    sent.refused = co_await m_engine.write_unit(uuid, m_edited.toBridge(), keep_name, keepCharge);
    if (sent.refused.empty()) sent.written.push_back(uuid);
    co_return sent;
}

void AppState::markWritten(const WriteSent& sent, ChannelCountNotes notes)
{
    // No unit to report on: no report would carry the notes, and kept they
    // would open the report of the next write.
    if (sent.written.empty()) return;
    m_pendingWrites.insert(sent.written.begin(), sent.written.end());
    for (std::string& note : notes.notes)
        m_writeLog.push_back(std::move(note));
    // The outcomes of units written that came while the call was out, in
    // the order they came.
    for (auto& [uuid, outcome] : m_outcomesDuringCall) {
        if (std::find(sent.written.begin(), sent.written.end(), uuid) != sent.written.end())
            notePendingWriteEnded(uuid, std::move(outcome));
    }
}

void AppState::read()
{
    const wire::UnitInfo* current = currentUnit();
    if (current == nullptr || !current->settings) return;
    // Sent and not awaited: the unit's new report arrives as an event and
    // only refreshes the list; a failed call still reaches the handler of
    // uncaught errors.
    if (isOneUnitSelected()) detach(m_engine.read_unit(current->uuid));
    resetEdited(*current->settings);
    notifyListeners();
}

bool AppState::hasUnsavedChanges() const
{
    const wire::QelSettings& reference = referenceSettings();
    if (m_edited.differsFrom(reference) || m_pendingName) return true;
    if (m_edited.chargeEdited) return m_edited.charge != reference.charge;
    return false;
}

} // namespace qel::ui
