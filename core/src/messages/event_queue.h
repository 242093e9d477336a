// EventQueue: where engine events wait for the thread that takes them next,
// in the events channel (workers and the scan thread to the event thread) and
// in the forward channel (the event thread to the event forwarder). A unit
// can send far faster than the UI takes events; what waits for one unit is
// bounded here, whatever the unit sends, by merging what can be merged:
//
// - a unit's newer Settings replaces its older one still waiting: the older
//   is removed and the newer goes to the end, so what is taken keeps the
//   order in which it was sent;
// - at most kTextLinesPerUnit of a unit's text lines (Version) wait; beyond
//   that a waiting line gives way to the newest, and the lines given up are
//   counted in one TextLinesDropped that stands where the first of them was.
//   The line that gives way is the newest waiting one, but never the oldest
//   waiting line that would announce the unit, so that the last line a unit
//   sent and its announcement both get through. A TextLinesDropped that
//   comes in joins the unit's waiting one;
// - everything else waits unchanged and in order: Connected, Disconnected,
//   WriteFinished, OpenProblems, and the event that a Connected was made for,
//   which stays directly behind it. Nothing is ever moved across a unit's
//   Disconnected.
//
// What the queue keeps of a unit to merge its events goes once the unit's
// Disconnected has been taken and nothing else of the unit waits, so that
// units that come and go leave nothing behind.
//
// The channel's lock guards it; one thread at a time, like std::deque.
#pragma once

#include "messages/channel.h"
#include "messages/engine_messages.h"

#include <cstddef>
#include <deque>
#include <list>
#include <optional>
#include <string>
#include <unordered_map>

namespace qel {

class EventQueue {
public:
    // Text lines of one unit that may wait at once.
    static constexpr std::size_t kTextLinesPerUnit = 8;

    void push_back(EngineEvent&& event);
    bool empty() const { return m_waiting.empty(); }
    EngineEvent& front() { return m_waiting.front().event; }
    // What it removes is known without reading the event, which the taker
    // may have moved away already.
    void pop_front();
    void clear();
    std::size_t size() const { return m_waiting.size(); }
    // The units whose merging state is kept: those with events waiting and
    // those that have not gone yet.
    std::size_t units_kept() const { return m_units.size(); }

private:
    // What may still become of a waiting event.
    enum class Role {
        Kept,           // taken as it is, where it is
        Departure,      // the unit's Disconnected: kept, and its state may go with it
        LatestSettings, // removed when a newer Settings of the unit comes
        TextLine,       // may give way to a newer line of the unit
        DropCount,      // the unit's TextLinesDropped, which later drops join
    };
    struct UnitState;
    struct Waiting {
        EngineEvent event;
        Role role;
        UnitState* unit; // nullptr for OpenProblems
    };
    using Events = std::list<Waiting>;

    // What waits of one unit.
    struct UnitState {
        std::string uuid;
        std::optional<Events::iterator> settings;
        std::deque<Events::iterator> lines; // oldest first
        std::optional<Events::iterator> dropped;
        bool keepNext = false;   // a Connected waits for the event it was made for
        std::size_t waiting = 0; // waiting events that point here
    };

    Events::iterator append(EngineEvent&& event, Role role, UnitState* unit);
    void erase_waiting(Events::iterator waiting);
    UnitState& unit_of(const std::string& uuid);
    void replace_settings(UnitState& unit, EngineEvent&& event);
    void add_line(UnitState& unit, EngineEvent&& event);
    void count_dropped(UnitState& unit, EngineEvent&& event);
    Events::iterator line_to_give_up(const UnitState& unit) const;
    void stop_merging(UnitState& unit);

    Events m_waiting;
    // Nodes of events that have been taken, for the next events: never more
    // than once waited at a time.
    Events m_spare;
    std::unordered_map<std::string, UnitState> m_units;
};

// The two channels of engine events.
using EventSender = Sender<EngineEvent, EventQueue>;
using EventReceiver = Receiver<EngineEvent, EventQueue>;

inline std::pair<EventSender, EventReceiver> make_event_channel()
{
    return make_channel<EngineEvent, EventQueue>();
}

} // namespace qel
