// The unit manager with real device workers on played units. Each test starts
// its own Manager, plays units from the test thread (reports, text lines,
// unplugging) and reads the forward channel as the UI would. To show that an
// event was held back, a marker event is sent after it: the marker must be
// the next thing forwarded.
#include "manager/manager.h"
#include "manager_fakes.h"
#include "sim/sim_units.h"

#include <dirent.h>
#include <fstream>
#include <gtest/gtest.h>

namespace qel {
namespace {

using namespace qel::testing;
using namespace std::chrono_literals;

Settings unit_settings(std::uint32_t serial = 1001)
{
    return sim_unit_settings(serial, 215000, 217000, 10);
}

// Waits (a bounded while) until `done` holds; the caller asserts afterwards.
template <typename F>
void wait_until(F done)
{
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (!done() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(5ms);
}

// How many threads of this process carry the name.
long thread_count(const std::string& name)
{
    long count = 0;
    if (DIR* tasks = opendir("/proc/self/task")) {
        while (dirent* task = readdir(tasks)) {
            std::ifstream comm(std::string("/proc/self/task/") + task->d_name + "/comm");
            std::string line;
            if (std::getline(comm, line) && line == name) ++count;
        }
        closedir(tasks);
    }
    return count;
}

struct ManagerRig {
    ManagerRig() : started(Manager::start(PortScan::Off)) {}

    ~ManagerRig()
    {
        // Stop every worker, so that the event thread ends with the test.
        for (auto& unit : units)
            unit->unplug();
    }

    std::shared_ptr<PlayedUnit> add(const std::string& uuid,
                                    const std::string& port = "/dev/ttyACM0")
    {
        auto unit = std::make_shared<PlayedUnit>();
        units.push_back(unit);
        manager().spawn_worker(uuid, port, std::make_unique<PlayedPort>(unit));
        return unit;
    }

    // A unit that has announced itself with its first report.
    std::shared_ptr<PlayedUnit> add_announced(const std::string& uuid, Settings settings)
    {
        auto unit = add(uuid);
        unit->report(settings);
        EXPECT_TRUE(std::holds_alternative<EngineEvent::Connected>(next().value)) << uuid;
        EXPECT_TRUE(std::holds_alternative<EngineEvent::Settings>(next().value)) << uuid;
        return unit;
    }

    Manager& manager() { return started.manager; }

    EngineEvent next()
    {
        auto event = next_event(started.forward);
        if (!event) {
            ADD_FAILURE() << "no event forwarded";
            return EngineEvent{EngineEvent::OpenProblems{{"<none>"}}};
        }
        return std::move(*event);
    }

    // Sends a marker through the event thread and checks that it is the next
    // event forwarded, so that nothing else was.
    void expect_nothing_forwarded(const std::string& why)
    {
        const EngineEvent marker{EngineEvent::OpenProblems{{"marker " + why}}};
        ASSERT_TRUE(manager().events().send(marker));
        EXPECT_EQ(next().value, marker.value) << why;
    }

    // Sends an event as the worker now serving `uuid` would.
    void send_as_worker(const std::string& uuid, EngineEvent::Variant event)
    {
        const auto token = entry(uuid, [](const UnitEntry& e) { return e.worker; });
        ASSERT_TRUE(manager().events().send(EngineEvent{std::move(event), token}));
    }

    template <typename F>
    auto entry(const std::string& uuid, F read) -> decltype(read(std::declval<const UnitEntry&>()))
    {
        return manager().units().with_locked(
            [&](const UnitsMap& map) { return read(map.at(uuid)); });
    }

    // Waits (a bounded while) until the event thread has changed the map so.
    template <typename F>
    void wait_for_map(F done)
    {
        for (int i = 0; i < 500; ++i) {
            if (manager().units().with_locked([&](const UnitsMap& map) { return done(map); }))
                return;
            std::this_thread::sleep_for(10ms);
        }
        ADD_FAILURE() << "the units map never changed as expected";
    }

    bool has_entry(const std::string& uuid)
    {
        return manager().units().with_locked(
            [&](const UnitsMap& map) { return map.contains(uuid); });
    }

    Manager::Started started;
    std::vector<std::shared_ptr<PlayedUnit>> units;
};

// --- announcing and forwarding ---------------------------------------------------

TEST(ManagerEvents, FirstSettingsAnnouncesWithConnectedDirectlyAhead)
{
    ManagerRig rig;
    auto unit = rig.add("U1", "/dev/ttyACM3");
    unit->report(unit_settings());
    EXPECT_EQ(rig.next().value, EngineEvent::Variant(EngineEvent::Connected{"U1", "/dev/ttyACM3"}));
    EXPECT_EQ(rig.next().value, EngineEvent::Variant(EngineEvent::Settings{"U1", unit_settings()}));

    Settings changed = unit_settings();
    changed.led = LedLabel::Dim;
    unit->report(changed);
    EXPECT_EQ(rig.next().value, EngineEvent::Variant(EngineEvent::Settings{"U1", changed}));

    const auto units = rig.manager().snapshot();
    ASSERT_EQ(units.size(), 1u);
    EXPECT_EQ(units[0].port, "/dev/ttyACM3");
    EXPECT_EQ(units[0].settings, changed);
}

TEST(ManagerEvents, OnlyATextBeginningWithQelAnnouncesButEveryTextIsStored)
{
    struct Case {
        std::string text;
        bool announces;
    };
    const std::vector<Case> cases{
        {"QEL", true}, {"QEL 9.99 sn1001", true}, {"QE", false}, {"qel", false}, {"", false}};
    for (const Case& c : cases) {
        ManagerRig rig;
        auto unit = rig.add("U1");
        unit->line(c.text);
        if (c.announces) {
            EXPECT_EQ(rig.next().value,
                      EngineEvent::Variant(EngineEvent::Connected{"U1", "/dev/ttyACM0"}))
                << c.text;
            EXPECT_EQ(rig.next().value, EngineEvent::Variant(EngineEvent::Version{"U1", c.text}))
                << c.text;
            const auto units = rig.manager().snapshot();
            ASSERT_EQ(units.size(), 1u) << c.text;
            EXPECT_EQ(units[0].version, c.text);
            EXPECT_FALSE(units[0].settings.has_value());
        } else {
            rig.wait_for_map([](const UnitsMap& map) { return map.at("U1").version.has_value(); });
            rig.expect_nothing_forwarded("text \"" + c.text + "\"");
            EXPECT_EQ(rig.entry("U1", [](const UnitEntry& e) { return e.version; }), c.text);
            EXPECT_TRUE(rig.manager().snapshot().empty()) << c.text;
        }
    }
}

// The count of a unit's dropped lines is news for the UI, not a line the unit
// sent: it is forwarded like the unit's other events and never stored as its
// version.
TEST(ManagerEvents, ACountOfDroppedLinesIsForwardedButIsNotTheUnitsVersion)
{
    ManagerRig rig;
    auto unit = rig.add("U1");
    rig.send_as_worker("U1", EngineEvent::TextLinesDropped{"U1", 5});
    rig.expect_nothing_forwarded("a count of an unannounced unit");

    unit->line("QEL 9.99");
    EXPECT_TRUE(std::holds_alternative<EngineEvent::Connected>(rig.next().value));
    EXPECT_TRUE(std::holds_alternative<EngineEvent::Version>(rig.next().value));
    rig.send_as_worker("U1", EngineEvent::TextLinesDropped{"U1", 7});
    EXPECT_EQ(rig.next().value, EngineEvent::Variant(EngineEvent::TextLinesDropped{"U1", 7}));
    EXPECT_EQ(rig.entry("U1", [](const UnitEntry& e) { return e.version; }), "QEL 9.99");
}

TEST(ManagerEvents, AnUnannouncedUnitsEventsStayInsideEvenItsDisconnected)
{
    ManagerRig rig;
    auto unit = rig.add("QUIET");
    rig.send_as_worker("QUIET",
                       EngineEvent::WriteFinished{WriteResult{WriteResult::Busy{}}, "QUIET"});
    rig.expect_nothing_forwarded("write finished");

    unit->unplug();
    rig.wait_for_map([](const UnitsMap& map) { return !map.contains("QUIET"); });
    rig.expect_nothing_forwarded("disconnected");
    EXPECT_FALSE(rig.has_entry("QUIET"));
}

TEST(ManagerEvents, DisconnectedOfAnAnnouncedOrUnknownUnitIsForwarded)
{
    ManagerRig rig;
    auto unit = rig.add_announced("U1", unit_settings());
    unit->unplug();
    EXPECT_EQ(rig.next().value,
              EngineEvent::Variant(EngineEvent::Disconnected{"U1", "device closed"}));
    EXPECT_FALSE(rig.has_entry("U1"));
    EXPECT_TRUE(rig.manager().snapshot().empty());

    const EngineEvent ghost{EngineEvent::Disconnected{"GHOST", "stopped"}};
    ASSERT_TRUE(rig.manager().events().send(ghost));
    EXPECT_EQ(rig.next().value, ghost.value);
}

TEST(ManagerEvents, EventsSentBeforeAnyoneReceivesArriveLaterInOrder)
{
    ManagerRig rig;
    for (int i = 0; i < 200; ++i) {
        ASSERT_TRUE(rig.manager().events().send(
            EngineEvent{EngineEvent::OpenProblems{{std::to_string(i)}}}));
    }
    for (int i = 0; i < 200; ++i) {
        EXPECT_EQ(rig.next().value,
                  EngineEvent::Variant(EngineEvent::OpenProblems{{std::to_string(i)}}));
    }
}

TEST(ManagerEvents, TheMapStillFollowsTheUnitsOnceNothingIsLeftToForwardTo)
{
    ManagerRig rig;
    auto unit = rig.add_announced("U1", unit_settings());
    unit->answer_polls_with(unit_settings());

    // The UI closed its stream: the forwarder is gone, and the next event
    // finds nobody to forward to.
    {
        const auto gone = std::move(rig.started.forward);
    }
    ASSERT_TRUE(rig.manager().events().send(EngineEvent{EngineEvent::OpenProblems{{"unseen"}}}));

    // A write is still confirmed and its flag cleared, so the unit can be
    // written again ...
    ASSERT_TRUE(rig.manager().write("U1", unit_settings(), false, false));
    rig.wait_for_map([](const UnitsMap& map) { return !map.at("U1").writePending; });

    // ... and an unplugged unit leaves the map, so that it is no longer
    // listed and the port scan opens it again when it comes back.
    unit->unplug();
    rig.wait_for_map([](const UnitsMap& map) { return !map.contains("U1"); });
    EXPECT_TRUE(rig.manager().snapshot().empty());
}

TEST(ManagerEvents, AReplacedWorkersLateDisconnectedLeavesTheNewEntryAlone)
{
    ManagerRig rig;
    rig.add_announced("U1", unit_settings());
    const auto first = rig.entry("U1", [](const UnitEntry& e) { return e.worker; });

    auto second = rig.add("U1");
    // The old worker wakes for its closed channel and sends its Disconnected;
    // it must not remove the new entry nor reach the UI. Once the new worker
    // runs (it has polled) and only one thread of the name is left, the old
    // one has ended, after sending it.
    wait_until([&] { return second->polls() >= 1 && thread_count("qel-U1") == 1; });
    rig.expect_nothing_forwarded("old worker stopped");
    ASSERT_TRUE(rig.has_entry("U1"));
    EXPECT_NE(rig.entry("U1", [](const UnitEntry& e) { return e.worker; }), first);

    // The UI still lists the unit, so the new worker's reports go straight on.
    second->report(unit_settings(7));
    EXPECT_EQ(rig.next().value,
              EngineEvent::Variant(EngineEvent::Settings{"U1", unit_settings(7)}));
    second->unplug();
    EXPECT_EQ(rig.next().value,
              EngineEvent::Variant(EngineEvent::Disconnected{"U1", "device closed"}));

    // Had the old worker been slower than the new one, its events would come
    // only now, with no entry left: the UI must not see the unit go twice.
    for (EngineEvent::Variant late :
         {EngineEvent::Variant(EngineEvent::Settings{"U1", {}}),
          EngineEvent::Variant(EngineEvent::Disconnected{"U1", "stopped"})}) {
        ASSERT_TRUE(rig.manager().events().send(EngineEvent{std::move(late), first}));
    }
    rig.expect_nothing_forwarded("old worker after the new one");
}

TEST(ManagerEvents, WorkerThreadsAreNamedAfterTheUuidCutToFifteenBytes)
{
    ManagerRig rig;
    rig.add("ABCDEFGHIJKLMNOPQ");
    // A new thread names itself once it runs.
    wait_until([&] {
        return thread_count("qel-ABCDEFGHIJK") == 1 && thread_count("qel-events") >= 1;
    });
    EXPECT_EQ(thread_count("qel-ABCDEFGHIJK"), 1);
    EXPECT_GE(thread_count("qel-events"), 1);
}

// --- snapshot -------------------------------------------------------------------

TEST(ManagerSnapshot, ListsAnnouncedUnitsInByteOrder)
{
    ManagerRig rig;
    EXPECT_TRUE(rig.manager().snapshot().empty());
    for (const char* uuid : {"b", "SIM0002", "ab", "SIM0001", "a", "B"}) {
        rig.add_announced(uuid, unit_settings());
    }
    rig.add("NOT-YET");

    std::vector<std::string> order;
    for (const auto& unit : rig.manager().snapshot())
        order.push_back(unit.uuid);
    EXPECT_EQ(order, (std::vector<std::string>{"B", "SIM0001", "SIM0002", "a", "ab", "b"}));
}

// --- writes ---------------------------------------------------------------------

TEST(ManagerWrite, PrepareWriteChecksInOrder)
{
    UnitsMap units;
    auto add = [&](const std::string& uuid, std::optional<Settings> settings, bool pending) {
        UnitEntry entry;
        entry.uuid = uuid;
        entry.settings = std::move(settings);
        entry.writePending = pending;
        units[uuid] = std::move(entry);
    };
    add("PENDING", std::nullopt, true);
    add("NOSETTINGS", std::nullopt, false);
    add("READY", unit_settings(), false);

    Settings invalid = unit_settings();
    invalid.delayMs = 401;
    auto kind = [&](const std::string& uuid, const Settings& given) {
        auto result = Manager::prepare_write(units, uuid, given, false, false);
        return result ? std::optional<WriteError::Kind>() : result.error().kind;
    };
    EXPECT_EQ(kind("UNKNOWN", invalid), WriteError::Kind::NotConnected);
    EXPECT_EQ(kind("PENDING", invalid), WriteError::Kind::StillConfirming);
    EXPECT_EQ(kind("NOSETTINGS", invalid), WriteError::Kind::NoSettings);
    EXPECT_EQ(kind("READY", invalid), WriteError::Kind::Invalid);
    EXPECT_EQ(kind("READY", unit_settings()), std::nullopt);

    // The merge keeps what the unit owns: a given serial number never lands.
    Settings given = unit_settings(42);
    given.unitName = "NEW";
    const auto merged = Manager::prepare_write(units, "READY", given, true, false);
    ASSERT_TRUE(merged);
    EXPECT_EQ(merged->unitSerialNum, 1001u);
    EXPECT_EQ(merged->unitName, "SIM-1001");
}

TEST(ManagerWrite, APendingWriteRefusesTheNextUntilItsWriteFinished)
{
    ManagerRig rig;
    rig.add_announced("U1", unit_settings());
    ASSERT_TRUE(rig.manager().write("U1", unit_settings(), false, false));
    EXPECT_TRUE(rig.entry("U1", [](const UnitEntry& e) { return e.writePending; }));

    auto second = rig.manager().write("U1", unit_settings(), false, false);
    ASSERT_FALSE(second);
    EXPECT_EQ(second.error(), WriteError::still_confirming("U1"));

    // Any outcome clears the flag, Busy included.
    rig.send_as_worker("U1", EngineEvent::WriteFinished{WriteResult{WriteResult::Busy{}}, "U1"});
    EXPECT_TRUE(std::holds_alternative<EngineEvent::WriteFinished>(rig.next().value));
    EXPECT_TRUE(rig.manager().write("U1", unit_settings(), false, false));
}

TEST(ManagerWrite, WriteAllIsAllOrNothing)
{
    ManagerRig rig;
    Settings narrow = sim_unit_settings(2002, 216000, 216500, 10);
    auto wide = rig.add_announced("WIDE", unit_settings());
    auto small = rig.add_announced("NARROW", narrow);

    // Channel 1 at 215180 kHz is outside NARROW's range: one refusal, and
    // WIDE is not written either.
    auto refused = rig.manager().request_write_all(unit_settings(), false);
    ASSERT_FALSE(refused);
    ASSERT_EQ(refused.error().size(), 1u);
    EXPECT_EQ(refused.error()[0].uuid, "NARROW");
    EXPECT_EQ(refused.error()[0].kind, WriteError::Kind::Invalid);
    EXPECT_FALSE(rig.entry("WIDE", [](const UnitEntry& e) { return e.writePending; }));

    // Settings that fit both units are still refused as a whole while a unit
    // that is open but has not reported is in the map.
    rig.add("SILENT");
    Settings fits = narrow;
    refused = rig.manager().request_write_all(fits, false);
    ASSERT_FALSE(refused);
    std::vector<std::string> refusers;
    for (const auto& error : refused.error())
        refusers.push_back(error.uuid);
    EXPECT_EQ(refusers, (std::vector<std::string>{"SILENT"}));
    EXPECT_EQ(refused.error()[0].kind, WriteError::Kind::NoSettings);

    rig.units.back()->unplug();
    rig.wait_for_map([](const UnitsMap& map) { return !map.contains("SILENT"); });
    fits.unitName = "IGNORED";
    for (auto& channel : fits.channels)
        channel.frequency = 216100;
    auto written = rig.manager().request_write_all(fits, false);
    ASSERT_TRUE(written);
    EXPECT_EQ(*written, (std::vector<std::string>{"NARROW", "WIDE"}));

    // Each unit gets its own merge: its own name and serial number.
    wait_until([&] { return !wide->written().empty() && !small->written().empty(); });
    ASSERT_EQ(wide->written().size(), 1u);
    ASSERT_EQ(small->written().size(), 1u);
    EXPECT_EQ(wide->written()[0].unitName, "SIM-1001");
    EXPECT_EQ(small->written()[0].unitName, "SIM-2002");
    EXPECT_EQ(small->written()[0].unitSerialNum, 2002u);
}

TEST(ManagerWrite, WriteAllWithNoUnitsWritesNothing)
{
    ManagerRig rig;
    auto written = rig.manager().request_write_all(unit_settings(), false);
    ASSERT_TRUE(written);
    EXPECT_TRUE(written->empty());
}

TEST(ManagerRefresh, RefreshReachesAnUnannouncedUnitAndIgnoresAnUnknownOne)
{
    ManagerRig rig;
    auto unit = rig.add("U1");
    wait_until([&] { return unit->polls() >= 1; });
    ASSERT_EQ(unit->polls(), 1);
    rig.manager().refresh("UNKNOWN");
    rig.manager().refresh("U1");
    // The next poll would come only after five seconds without the Refresh.
    wait_until([&] { return unit->polls() >= 2; });
    EXPECT_EQ(unit->polls(), 2);
}

} // namespace
} // namespace qel
