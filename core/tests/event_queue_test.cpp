// What waits between the engine's threads when events come faster than they
// are taken: each case pushes a sequence of events into one EventQueue and
// takes everything out, comparing what comes out, in order, with what must.
// A newer report replaces an older one, surplus text lines become one count,
// and nothing that matters is dropped or moved.
#include "messages/event_queue.h"
#include "sim/sim_units.h"

#include <gtest/gtest.h>
#include <ostream>
#include <string>
#include <vector>

namespace qel {

// Failures show the events by kind and unit.
inline void PrintTo(const EngineEvent& event, std::ostream* out)
{
    static const char* const kKinds[] = {"Connected",       "Disconnected",  "Settings",
                                         "Version",         "WriteFinished", "OpenProblems",
                                         "TextLinesDropped"};
    *out << kKinds[event.value.index()];
    if (const std::string* uuid = event.uuid()) *out << "(" << *uuid << ")";
    if (const auto* line = std::get_if<EngineEvent::Version>(&event.value))
        *out << " \"" << line->text << "\"";
    if (const auto* dropped = std::get_if<EngineEvent::TextLinesDropped>(&event.value))
        *out << " " << dropped->count;
    if (const auto* report = std::get_if<EngineEvent::Settings>(&event.value))
        *out << " delay " << report->settings.delayMs;
}

namespace {

EngineEvent report(const std::string& uuid, std::uint16_t delay, std::uint64_t worker = 1)
{
    Settings settings = sim_unit_settings(1, 215000, 217000, 4);
    settings.delayMs = delay;
    return EngineEvent{EngineEvent::Settings{uuid, settings}, worker};
}

EngineEvent line(const std::string& uuid, const std::string& text)
{
    return EngineEvent{EngineEvent::Version{uuid, text}, 1};
}

EngineEvent dropped(const std::string& uuid, std::uint64_t count)
{
    return EngineEvent{EngineEvent::TextLinesDropped{uuid, count}, 1};
}

EngineEvent connected(const std::string& uuid)
{
    return EngineEvent{EngineEvent::Connected{uuid, "/dev/tty" + uuid}};
}

EngineEvent gone(const std::string& uuid)
{
    return EngineEvent{EngineEvent::Disconnected{uuid, "device closed"}, 1};
}

EngineEvent confirmed(const std::string& uuid)
{
    return EngineEvent{EngineEvent::WriteFinished{WriteResult{WriteResult::Confirmed{}}, uuid}, 1};
}

EngineEvent problems()
{
    return EngineEvent{EngineEvent::OpenProblems{{"/dev/ttyUSB0: Permission denied"}}};
}

// "L1" ... "Ln" of a unit.
std::vector<EngineEvent> lines(const std::string& uuid, int first, int last)
{
    std::vector<EngineEvent> made;
    for (int n = first; n <= last; ++n)
        made.push_back(line(uuid, "L" + std::to_string(n)));
    return made;
}

std::vector<EngineEvent> operator+(std::vector<EngineEvent> a, const std::vector<EngineEvent>& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

std::vector<EngineEvent> taken(EventQueue& queue)
{
    std::vector<EngineEvent> out;
    while (!queue.empty()) {
        out.push_back(std::move(queue.front()));
        queue.pop_front();
    }
    return out;
}

static_assert(EventQueue::kTextLinesPerUnit == 8, "the cases below count on eight lines");

TEST(EventQueue, MergesWhatCanBeMergedAndKeepsTheRestInOrder)
{
    struct Case {
        const char* what;
        std::vector<EngineEvent> pushed;
        std::vector<EngineEvent> taken;
    };
    const Case cases[] = {
        {"a newer report replaces the waiting one and goes to the end",
         {report("A", 1), line("A", "hello"), report("A", 2)},
         {line("A", "hello"), report("A", 2)}},
        {"reports of other units stay",
         {report("A", 1), report("B", 1), report("A", 2)},
         {report("B", 1), report("A", 2)}},
        {"a newer report goes behind a write outcome, never in front of it",
         {report("A", 1), confirmed("A"), report("A", 2), report("A", 3)},
         {confirmed("A"), report("A", 3)}},
        {"the event a Connected was made for stays directly behind it",
         {connected("A"), report("A", 1), report("A", 2), report("A", 3)},
         {connected("A"), report("A", 1), report("A", 3)}},
        {"nothing moves across a unit's Disconnected",
         {report("A", 1), gone("A"), report("A", 2), report("A", 3)},
         {report("A", 1), gone("A"), report("A", 3)}},
        {"a report of a replaced worker is not the new worker's to replace",
         {report("A", 1, 7), report("A", 2, 8), report("A", 3, 8)},
         {report("A", 1, 7), report("A", 3, 8)}},
        {"connections, outcomes and open problems are never dropped",
         {problems(), connected("A"), line("A", "QEL 1"), confirmed("A"), problems(), gone("A"),
          problems()},
         {problems(), connected("A"), line("A", "QEL 1"), confirmed("A"), problems(), gone("A"),
          problems()}},
        {"eight lines wait", lines("A", 1, 8), lines("A", 1, 8)},
        {"beyond eight, the newest waiting line gives way and is counted where the first went",
         lines("A", 1, 20), lines("A", 1, 7) + std::vector{dropped("A", 12), line("A", "L20")}},
        {"the oldest waiting line that announces the unit never gives way",
         lines("A", 1, 7) + std::vector{line("A", "QEL 9.99")} + lines("A", 9, 10),
         lines("A", 1, 6) + std::vector{dropped("A", 2), line("A", "QEL 9.99"), line("A", "L10")}},
        {"a count that comes in joins the waiting one",
         lines("A", 1, 9) + std::vector{dropped("A", 5)},
         lines("A", 1, 7) + std::vector{dropped("A", 6), line("A", "L9")}},
        {"a count that comes in alone waits like a line",
         {dropped("A", 5), line("A", "L1")},
         {dropped("A", 5), line("A", "L1")}},
        {"each unit has its own eight lines", lines("A", 1, 8) + lines("B", 1, 8),
         lines("A", 1, 8) + lines("B", 1, 8)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EventQueue queue;
        for (const EngineEvent& event : c.pushed)
            queue.push_back(EngineEvent(event));
        EXPECT_EQ(taken(queue), c.taken);
    }
}

TEST(EventQueue, ACountThatHasBeenTakenStartsAnew)
{
    EventQueue queue;
    for (const EngineEvent& event : lines("A", 1, 10))
        queue.push_back(EngineEvent(event));
    // Taken up to and with the count: the next drops make a count of their
    // own, behind the lines still waiting.
    for (int taken = 0; taken < 8; ++taken)
        queue.pop_front();
    for (const EngineEvent& event : lines("A", 11, 20))
        queue.push_back(EngineEvent(event));
    const std::vector<EngineEvent> expected =
        lines("A", 10, 16) + std::vector{dropped("A", 3), line("A", "L20")};
    EXPECT_EQ(taken(queue), expected);
}

// Whatever a unit sends, what waits of it stays within its few places.
TEST(EventQueue, WhatWaitsOfAFloodingUnitIsBounded)
{
    EventQueue queue;
    queue.push_back(connected("A"));
    queue.push_back(report("A", 0));
    for (int n = 0; n < 100000; ++n) {
        queue.push_back(line("A", "FLOOD"));
        queue.push_back(report("A", static_cast<std::uint16_t>(n % 400)));
    }
    // Connected and its report, eight lines, one count, the latest report.
    EXPECT_EQ(queue.size(), 2 + EventQueue::kTextLinesPerUnit + 1 + 1);
    const std::vector<EngineEvent> out = taken(queue);
    std::uint64_t lines_seen = 0;
    for (const EngineEvent& event : out) {
        if (const auto* count = std::get_if<EngineEvent::TextLinesDropped>(&event.value))
            lines_seen += count->count;
        lines_seen += std::holds_alternative<EngineEvent::Version>(event.value) ? 1 : 0;
    }
    EXPECT_EQ(lines_seen, 100000u) << "every line is either taken or counted";
    EXPECT_EQ(out.back(), report("A", 99999 % 400));
}

// Units that came and went, each after a flood of lines and reports, leave
// nothing of their merging behind.
TEST(EventQueue, KeepsNothingOfUnitsThatHaveGone)
{
    EventQueue queue;
    for (int n = 0; n < 100; ++n) {
        const std::string uuid = "U" + std::to_string(n);
        const std::vector<EngineEvent> visit = std::vector{connected(uuid), report(uuid, 1)} +
                                               lines(uuid, 1, 12) +
                                               std::vector{report(uuid, 2), gone(uuid)};
        for (const EngineEvent& event : visit)
            queue.push_back(EngineEvent(event));
        static_cast<void>(taken(queue));
    }
    EXPECT_EQ(queue.units_kept(), 0u);
}

// A unit plugged in again before its departure was taken goes on merging
// its new reports once the departure has been taken.
TEST(EventQueue, AUnitBackBeforeItsDepartureWasTakenKeepsMerging)
{
    EventQueue queue;
    for (const EngineEvent& event : {report("A", 1), gone("A"), report("A", 2)})
        queue.push_back(EngineEvent(event));
    queue.pop_front();
    queue.pop_front();
    EXPECT_EQ(queue.units_kept(), 1u);
    queue.push_back(report("A", 3));
    EXPECT_EQ(taken(queue), std::vector{report("A", 3)});
}

} // namespace
} // namespace qel
