// The merging rules of EventQueue (see the header). Runs under the lock of
// the channel that holds the queue.
#include "messages/event_queue.h"

#include <iterator>
#include <utility>
#include <variant>

namespace qel {

void EventQueue::push_back(EngineEvent&& event)
{
    const std::string* uuid = event.uuid();
    if (uuid == nullptr) {
        append(std::move(event), Role::Kept, nullptr);
        return;
    }
    UnitState& unit = unit_of(*uuid);
    const EngineEvent::Variant& variant = event.value;
    const bool departure = std::holds_alternative<EngineEvent::Disconnected>(variant);
    const Role kept = departure ? Role::Departure : Role::Kept;
    if (std::holds_alternative<EngineEvent::Connected>(variant)) {
        append(std::move(event), Role::Kept, &unit);
        unit.keepNext = true;
        return;
    }
    if (std::exchange(unit.keepNext, false)) {
        append(std::move(event), kept, &unit);
        return;
    }
    if (std::holds_alternative<EngineEvent::Settings>(variant)) {
        replace_settings(unit, std::move(event));
    } else if (std::holds_alternative<EngineEvent::Version>(variant)) {
        add_line(unit, std::move(event));
    } else if (std::holds_alternative<EngineEvent::TextLinesDropped>(variant)) {
        count_dropped(unit, std::move(event));
    } else {
        if (departure) stop_merging(unit);
        append(std::move(event), kept, &unit);
    }
}

void EventQueue::pop_front()
{
    const Waiting& first = m_waiting.front();
    if (UnitState* unit = first.unit) {
        --unit->waiting;
        switch (first.role) {
        case Role::Kept:
            break;
        case Role::Departure:
            // A unit plugged in again meanwhile may have events waiting
            // already; its state then stays for them.
            if (unit->waiting == 0) m_units.erase(m_units.find(unit->uuid));
            break;
        case Role::LatestSettings:
            unit->settings.reset();
            break;
        case Role::TextLine:
            // Lines are taken in their order, so this is the unit's oldest.
            unit->lines.pop_front();
            break;
        case Role::DropCount:
            unit->dropped.reset();
            break;
        }
    }
    // The taker has moved the event out, so the node holds nothing of its
    // own any more: it is kept for a later event instead of freed.
    m_spare.splice(m_spare.begin(), m_waiting, m_waiting.begin());
}

void EventQueue::clear()
{
    m_waiting.clear();
    m_spare.clear();
    m_units.clear();
}

EventQueue::Events::iterator EventQueue::append(EngineEvent&& event, Role role, UnitState* unit)
{
    if (m_spare.empty()) {
        m_waiting.push_back(Waiting{std::move(event), role, unit});
    } else {
        // A node of an event taken earlier: no allocation per event.
        m_waiting.splice(m_waiting.end(), m_spare, m_spare.begin());
        Waiting& slot = m_waiting.back();
        slot.event = std::move(event);
        slot.role = role;
        slot.unit = unit;
    }
    if (unit != nullptr) ++unit->waiting;
    return std::prev(m_waiting.end());
}

void EventQueue::erase_waiting(Events::iterator waiting)
{
    if (waiting->unit != nullptr) --waiting->unit->waiting;
    m_waiting.erase(waiting);
}

EventQueue::UnitState& EventQueue::unit_of(const std::string& uuid)
{
    // The states' addresses stay put as the map grows: waiting events point
    // at them. A state is kept, ready for the unit's next events, until the
    // unit has gone (pop_front): none is made per event.
    auto [entry, added] = m_units.try_emplace(uuid);
    if (added) entry->second.uuid = uuid;
    return entry->second;
}

void EventQueue::replace_settings(UnitState& unit, EngineEvent&& event)
{
    if (unit.settings) {
        // A report of a worker that has since been replaced is not this
        // worker's to replace: it stays, and the new one is the latest.
        if ((*unit.settings)->event.worker == event.worker) {
            erase_waiting(*unit.settings);
        } else {
            (*unit.settings)->role = Role::Kept;
        }
    }
    unit.settings = append(std::move(event), Role::LatestSettings, &unit);
}

void EventQueue::add_line(UnitState& unit, EngineEvent&& event)
{
    if (unit.lines.size() >= kTextLinesPerUnit) {
        const Events::iterator given_up = line_to_give_up(unit);
        std::erase(unit.lines, given_up);
        if (unit.dropped) {
            std::get<EngineEvent::TextLinesDropped>((*unit.dropped)->event.value).count += 1;
            erase_waiting(given_up);
        } else {
            // The first line given up in a while marks the place of the count.
            given_up->event.value = EngineEvent::TextLinesDropped{unit.uuid, 1};
            given_up->role = Role::DropCount;
            unit.dropped = given_up;
        }
    }
    unit.lines.push_back(append(std::move(event), Role::TextLine, &unit));
}

void EventQueue::count_dropped(UnitState& unit, EngineEvent&& event)
{
    if (unit.dropped) {
        std::get<EngineEvent::TextLinesDropped>((*unit.dropped)->event.value).count +=
            std::get<EngineEvent::TextLinesDropped>(event.value).count;
        return;
    }
    unit.dropped = append(std::move(event), Role::DropCount, &unit);
}

EventQueue::Events::iterator EventQueue::line_to_give_up(const UnitState& unit) const
{
    // The oldest waiting line that would announce the unit is kept: until
    // the event thread has seen it, the unit may not be announced.
    const Events::iterator* announcing = nullptr;
    for (const Events::iterator& line : unit.lines) {
        if (announces_unit(std::get<EngineEvent::Version>(line->event.value).text)) {
            announcing = &line;
            break;
        }
    }
    // The newest line otherwise: the older ones were sent first, and the
    // newest that comes in is the unit's latest word.
    static_assert(kTextLinesPerUnit >= 2, "one line besides the announcing one can give way");
    return &unit.lines.back() != announcing ? unit.lines.back() : unit.lines[unit.lines.size() - 2];
}

void EventQueue::stop_merging(UnitState& unit)
{
    if (unit.settings) (*unit.settings)->role = Role::Kept;
    for (const Events::iterator& line : unit.lines)
        line->role = Role::Kept;
    if (unit.dropped) (*unit.dropped)->role = Role::Kept;
    unit.settings.reset();
    unit.lines.clear();
    unit.dropped.reset();
}

} // namespace qel
