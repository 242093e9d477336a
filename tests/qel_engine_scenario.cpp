// The whole engine in simulation, driven through the exported functions the
// way the UI drives it: the library loaded by name, a post function, reply
// ports and one stream port.
//
// The engine starts once per process and never stops, so the tests of this
// program are the steps of one scenario and run in the order written, in one
// process (ctest runs the program as a single test). Each step leaves the
// engine as the next one expects it; a step that fails may make later ones
// fail too, so read the first failure first. Real-time waits are bounded: a
// write takes about a second and a half to be confirmed by a simulated unit.
#include "qel_engine_harness.h"

#include <algorithm>
#include <chrono>
#include <deque>
#include <dirent.h>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace qel {
namespace {

using namespace harness;
using wire::CallId;
using wire::QelEvent;
namespace event = wire::event;

constexpr auto kEventLimit = 3000ms;
constexpr auto kWriteLimit = 8000ms;

// The stream the scenario subscribes after start, and the events read from
// it that no step has claimed yet.
std::int64_t g_stream = 0;
std::deque<QelEvent> g_backlog;

// The first event, claimed or not yet read, that `matches`; events read on
// the way that do not match stay in the backlog for later steps.
template <typename E>
std::optional<E> await_event(std::function<bool(const E&)> matches,
                             std::chrono::milliseconds limit = kEventLimit)
{
    for (auto it = g_backlog.begin(); it != g_backlog.end(); ++it) {
        if (const E* e = std::get_if<E>(&*it); e != nullptr && matches(*e)) {
            E found = *e;
            g_backlog.erase(it);
            return found;
        }
    }
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left <= 0ms) return std::nullopt;
        const std::optional<StreamItem> item = next_stream_item(g_stream, left);
        if (!item) return std::nullopt;
        if (item->end) {
            ADD_FAILURE() << "the event stream ended";
            return std::nullopt;
        }
        if (const E* e = std::get_if<E>(&item->event); e != nullptr && matches(*e)) return *e;
        g_backlog.push_back(item->event);
    }
}

template <typename E>
std::function<bool(const E&)> of_unit(std::string uuid)
{
    return [uuid](const E& e) { return e.uuid == uuid; };
}

// Names of this process's threads, from the kernel's view of it.
std::vector<std::string> thread_names()
{
    std::vector<std::string> names;
    DIR* tasks = opendir("/proc/self/task");
    if (tasks == nullptr) return names;
    while (const dirent* entry = readdir(tasks)) {
        if (entry->d_name[0] == '.') continue;
        std::ifstream comm(std::string("/proc/self/task/") + entry->d_name + "/comm");
        std::string name;
        std::getline(comm, name);
        names.push_back(name);
    }
    closedir(tasks);
    return names;
}

long count_threads(const std::string& name)
{
    const auto names = thread_names();
    return std::count(names.begin(), names.end(), name);
}

// A new thread names itself once it runs: waits (a bounded while) until a
// thread of each name has done so.
void wait_for_threads(const std::vector<std::string>& names)
{
    const auto deadline = std::chrono::steady_clock::now() + kEventLimit;
    auto all_there = [&] {
        return std::ranges::all_of(names,
                                   [](const std::string& name) { return count_threads(name) > 0; });
    };
    while (!all_there() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(5ms);
}

// The threads one simulated start-up starts.
const std::vector<std::string> kStartUpThreads{"qel-events", "qel-SIM0001", "qel-SIM0002"};

Reply call(CallId id, const Bytes& arguments = {})
{
    return await_reply(call_async(id, arguments));
}

Reply list_units()
{
    return call(CallId::ListUnits);
}

Reply write_unit(const std::string& uuid, const wire::QelSettings& settings, bool keep_name = true,
                 bool keep_charge = true)
{
    return call(CallId::WriteUnit,
                encode_args(wire::WriteUnitArgs{uuid, settings, keep_name, keep_charge}));
}

Reply write_all_units(const wire::QelSettings& settings)
{
    return call(CallId::WriteAllUnits, encode_args(wire::WriteAllUnitsArgs{settings, true}));
}

Reply check_settings(const std::string& uuid, const wire::QelSettings& settings)
{
    return call(CallId::CheckSettings, encode_args(wire::CheckSettingsArgs{uuid, settings}));
}

// The unit's settings as list_units gives them now.
wire::QelSettings listed_settings(const std::string& uuid)
{
    for (const wire::UnitInfo& unit : units_of(list_units())) {
        if (unit.uuid == uuid && unit.settings) return *unit.settings;
    }
    throw std::runtime_error(uuid + " is not listed with settings");
}

std::vector<std::string> listed_uuids()
{
    std::vector<std::string> uuids;
    for (const wire::UnitInfo& unit : units_of(list_units()))
        uuids.push_back(unit.uuid);
    return uuids;
}

// ---- Before start ----

TEST(EngineScenario, UnitCallsFailBeforeStart)
{
    engine();
    const wire::QelSettings any{};
    const std::vector<std::pair<std::string, Bytes>> calls{
        {"list_units", {}},
        {"write_unit", encode_args(wire::WriteUnitArgs{"SIM0001", any, true, true})},
        {"write_all_units", encode_args(wire::WriteAllUnitsArgs{any, true})},
        {"read_unit", encode_args(wire::ReadUnitArgs{"SIM0001"})},
        {"check_settings", encode_args(wire::CheckSettingsArgs{"SIM0001", any})},
    };
    const std::map<std::string, CallId> ids{{"list_units", CallId::ListUnits},
                                            {"write_unit", CallId::WriteUnit},
                                            {"write_all_units", CallId::WriteAllUnits},
                                            {"read_unit", CallId::ReadUnit},
                                            {"check_settings", CallId::CheckSettings}};
    for (const auto& [name, arguments] : calls) {
        SCOPED_TRACE(name);
        const Reply reply = call(ids.at(name), arguments);
        EXPECT_EQ(reply.action, wire::Action::Panic);
        EXPECT_TRUE(reply.panic.starts_with("start() must be called first")) << reply.panic;
    }

    // Adding needs a simulating engine and removing needs no engine at all:
    // both succeed and change nothing.
    EXPECT_TRUE(call(CallId::AddSimulatedUnit,
                     encode_args(wire::AddSimulatedUnitArgs{"SIM0009", 9, 200000, 210000, 2}))
                    .ok());
    EXPECT_TRUE(
        call(CallId::RemoveSimulatedUnit, encode_args(wire::RemoveSimulatedUnitArgs{"SIM0001"}))
            .ok());
}

TEST(EngineScenario, EventStreamBeforeStartClosesAtOnce)
{
    const std::int64_t reply_port = fresh_port();
    const std::int64_t stream = subscribe(reply_port);
    EXPECT_TRUE(await_reply(reply_port).ok());
    const std::optional<StreamItem> item = next_stream_item(stream, kEventLimit);
    ASSERT_TRUE(item.has_value());
    EXPECT_TRUE(item->end);
    EXPECT_EQ(Mailbox::instance().pending(stream), 0u);
}

// ---- Start ----

TEST(EngineScenario, ConcurrentStartsRunOneStartUp)
{
    const Bytes simulate = encode_args(wire::StartArgs{true});
    const std::int64_t first = call_async(CallId::Start, simulate);
    const std::int64_t second = call_async(CallId::Start, simulate);
    EXPECT_TRUE(await_reply(first).ok());
    EXPECT_TRUE(await_reply(second).ok());
    wait_for_threads(kStartUpThreads);
    EXPECT_EQ(count_threads("qel-events"), 1);

    // A later start without simulation changes nothing.
    EXPECT_TRUE(call(CallId::Start, encode_args(wire::StartArgs{false})).ok());
    wait_for_threads(kStartUpThreads);
    EXPECT_EQ(count_threads("qel-events"), 1);
    EXPECT_EQ(count_threads("qel-scan"), 0);
}

TEST(EngineScenario, StreamGetsEveryEventSinceStartInOrder)
{
    const std::int64_t reply_port = fresh_port();
    g_stream = subscribe(reply_port);
    EXPECT_TRUE(await_reply(reply_port).ok());

    // Each unit announces itself with Connected directly ahead of its first
    // report, then sends its banner line.
    std::map<std::string, std::vector<std::size_t>> tags;
    std::map<std::string, QelEvent> first_settings;
    auto complete = [&] { return tags["SIM0001"].size() >= 3 && tags["SIM0002"].size() >= 3; };
    const auto deadline = std::chrono::steady_clock::now() + 5000ms;
    while (!complete() && std::chrono::steady_clock::now() < deadline) {
        const std::optional<StreamItem> item = next_stream_item(g_stream, kEventLimit);
        ASSERT_TRUE(item.has_value()) << "the events stopped";
        ASSERT_FALSE(item->end) << "the stream ended";
        std::visit(
            [&](const auto& e) {
                if constexpr (!std::is_same_v<std::decay_t<decltype(e)>, event::OpenProblems>) {
                    tags[e.uuid].push_back(item->event.index());
                    if (item->event.index() == 2 && !first_settings.contains(e.uuid))
                        first_settings.emplace(e.uuid, item->event);
                }
            },
            item->event);
    }
    ASSERT_TRUE(complete());
    const std::vector<std::size_t> announced{0, 2, 3}; // connected, settings, version
    EXPECT_EQ(std::vector(tags["SIM0001"].begin(), tags["SIM0001"].begin() + 3), announced);
    EXPECT_EQ(std::vector(tags["SIM0002"].begin(), tags["SIM0002"].begin() + 3), announced);
    EXPECT_EQ(tags.size(), 2u) << "only the two simulated units exist";

    const auto& sim1 = std::get<event::Settings>(first_settings.at("SIM0001")).settings;
    EXPECT_EQ(sim1.unitName, "SIM-1001");
    EXPECT_EQ(sim1.unitSerialNum, 1001u);
    EXPECT_EQ(sim1.minFreq, 215000u);
    EXPECT_EQ(sim1.maxFreq, 217000u);
    ASSERT_EQ(sim1.channels.size(), 10u);
    EXPECT_EQ(sim1.channels.front().frequency, 215180u);
    EXPECT_EQ(sim1.channels.back().frequency, 216800u);
    const auto& sim2 = std::get<event::Settings>(first_settings.at("SIM0002")).settings;
    ASSERT_EQ(sim2.channels.size(), 8u);
    EXPECT_EQ(sim2.channels.back().frequency, 214200u);
}

TEST(EngineScenario, SecondStreamClosesAtOnceWhileTheFirstForwards)
{
    const std::int64_t reply_port = fresh_port();
    const std::int64_t second = subscribe(reply_port);
    EXPECT_TRUE(await_reply(reply_port).ok());
    const std::optional<StreamItem> item = next_stream_item(second, kEventLimit);
    ASSERT_TRUE(item.has_value());
    EXPECT_TRUE(item->end);
}

// ---- Unit calls ----

TEST(EngineScenario, ListUnitsGivesBothUnitsWithTheirJson)
{
    const std::vector<wire::UnitInfo> units = units_of(list_units());
    ASSERT_EQ(units.size(), 2u);
    EXPECT_EQ(units[0].uuid, "SIM0001");
    EXPECT_EQ(units[1].uuid, "SIM0002");
    for (const wire::UnitInfo& unit : units) {
        SCOPED_TRACE(unit.uuid);
        EXPECT_EQ(unit.port, "simulator");
        ASSERT_TRUE(unit.settings.has_value());
        const std::string serial = unit.uuid == "SIM0001" ? "1001" : "1002";
        EXPECT_EQ(unit.version, "QEL 9.99 sn" + serial);
        EXPECT_TRUE(unit.settingsJson.starts_with("{\n  \"unitName\": \"SIM-" + serial +
                                                  "\",\n  \"unitSerialNum\": " + serial + ",\n"))
            << unit.settingsJson;
        EXPECT_NE(unit.settingsJson.find("\n  \"squelch\": \"MED\",\n"), std::string::npos);
        EXPECT_TRUE(unit.settingsJson.ends_with("\n    }\n  ]\n}")) << unit.settingsJson;
    }
}

TEST(EngineScenario, CheckSettingsReportsProblemsWithoutWriting)
{
    const wire::QelSettings unit = listed_settings("SIM0002");
    EXPECT_EQ(texts_of(check_settings("SIM0002", unit)), std::vector<std::string>{});

    wire::QelSettings bad = unit;
    bad.delayMs = 401;
    bad.channels[0].frequency = 216027;
    EXPECT_EQ(texts_of(check_settings("SIM0002", bad)),
              (std::vector<std::string>{"delay 401 ms is over the 400 ms maximum",
                                        "channel 1: 216027 kHz is not on the 5 kHz step"}));

    bad.led = "BRIGHT"; // a text that cannot be read hides the validation
    EXPECT_EQ(texts_of(check_settings("SIM0002", bad)),
              std::vector<std::string>{"LED has an invalid value: BRIGHT"});

    EXPECT_EQ(texts_of(check_settings("NOPE", bad)), std::vector<std::string>{});
}

TEST(EngineScenario, WriteUnitIsAcceptedThenConfirmedAndASecondWaits)
{
    wire::QelSettings settings = listed_settings("SIM0001");
    settings.led = "dim";
    settings.delayMs = 120;

    EXPECT_EQ(texts_of(write_unit("SIM0001", settings)), std::vector<std::string>{});
    EXPECT_EQ(texts_of(write_unit("SIM0001", settings)),
              std::vector<std::string>{"unit SIM0001 is still confirming the previous write"});

    const auto finished =
        await_event<event::WriteFinished>(of_unit<event::WriteFinished>("SIM0001"), kWriteLimit);
    ASSERT_TRUE(finished.has_value());
    EXPECT_TRUE(finished->ok);
    EXPECT_EQ(finished->message, "");

    // The confirming report follows its WriteFinished; once it has been
    // forwarded the units map holds it too.
    const auto report = await_event<event::Settings>(
        [](const event::Settings& e) { return e.uuid == "SIM0001" && e.settings.led == "DIM"; });
    ASSERT_TRUE(report.has_value());
    const wire::QelSettings now = listed_settings("SIM0001");
    EXPECT_EQ(now.led, "DIM");
    EXPECT_EQ(now.delayMs, 120);
}

TEST(EngineScenario, WriteUnitRefusalsAreTexts)
{
    const wire::QelSettings unit = listed_settings("SIM0002");
    EXPECT_EQ(texts_of(write_unit("NOPE", unit)),
              std::vector<std::string>{"unit NOPE has not reported its settings yet"});

    wire::QelSettings named = unit;
    named.unitName = "two words";
    EXPECT_EQ(
        texts_of(write_unit("SIM0002", named, /*keep_name=*/false)),
        std::vector<std::string>{"unit name must be 1-15 characters of A-Z, a-z, 0-9, '-' or '_'"});

    wire::QelSettings unreadable = named;
    unreadable.led = "";
    EXPECT_EQ(texts_of(write_unit("SIM0002", unreadable, /*keep_name=*/false)),
              std::vector<std::string>{"LED has an invalid value: "});
}

TEST(EngineScenario, WriteAllUnitsIsAllOrNothing)
{
    // Channel 1 at 216990 kHz suits SIM0001 (up to 217000) but not SIM0002
    // (up to 216975): nobody is written.
    wire::QelSettings settings = listed_settings("SIM0001");
    settings.channels[0].frequency = 216990;
    const std::vector<wire::UnitWriteResult> refused = write_results_of(write_all_units(settings));
    ASSERT_EQ(refused.size(), 1u);
    EXPECT_EQ(refused[0], (wire::UnitWriteResult{
                              "SIM0002",
                              "SIM-1002",
                              {"channel 1: 216990 kHz is outside this unit's 192000-216975 kHz "
                               "range"}}));

    // SIM0001 was not written either, or this would be refused as still
    // confirming.
    settings.channels[0].frequency = 216000;
    settings.led = "OFF";
    ASSERT_EQ(texts_of(write_unit("SIM0001", settings)), std::vector<std::string>{});

    // While SIM0001 confirms, a write to all is refused for it alone, under
    // the name it reported.
    const std::vector<wire::UnitWriteResult> busy = write_results_of(write_all_units(settings));
    ASSERT_EQ(busy.size(), 1u);
    EXPECT_EQ(busy[0],
              (wire::UnitWriteResult{
                  "SIM0001", "SIM-1001", {"unit SIM0001 is still confirming the previous write"}}));
    const auto confirmed =
        await_event<event::WriteFinished>(of_unit<event::WriteFinished>("SIM0001"), kWriteLimit);
    ASSERT_TRUE(confirmed.has_value());
    EXPECT_TRUE(confirmed->ok) << confirmed->message;

    // Now both accept: the reply is the empty list, which every caller reads
    // as accepted, and each unit confirms its own merged settings.
    settings.led = "ON";
    EXPECT_EQ(write_results_of(write_all_units(settings)), std::vector<wire::UnitWriteResult>{});
    for (const std::string uuid : {"SIM0001", "SIM0002"}) {
        SCOPED_TRACE(uuid);
        const auto finished =
            await_event<event::WriteFinished>(of_unit<event::WriteFinished>(uuid), kWriteLimit);
        ASSERT_TRUE(finished.has_value());
        EXPECT_TRUE(finished->ok) << finished->message;
    }
    const auto report = await_event<event::Settings>([](const event::Settings& e) {
        return e.uuid == "SIM0002" && !e.settings.channels.empty() &&
               e.settings.channels[0].frequency == 216000;
    });
    ASSERT_TRUE(report.has_value());
    const wire::QelSettings sim2 = listed_settings("SIM0002");
    EXPECT_EQ(sim2.channels.size(), 8u);
    EXPECT_EQ(sim2.channels[0].frequency, 216000u);
    EXPECT_EQ(sim2.unitName, "SIM-1002");
}

TEST(EngineScenario, ReadUnitAsksForANewReport)
{
    // An unknown uuid is no error.
    EXPECT_TRUE(call(CallId::ReadUnit, encode_args(wire::ReadUnitArgs{"NOPE"})).ok());

    g_backlog.clear();
    EXPECT_TRUE(call(CallId::ReadUnit, encode_args(wire::ReadUnitArgs{"SIM0002"})).ok());
    // Well inside the five seconds of the unit's idle polling.
    EXPECT_TRUE(
        await_event<event::Settings>(of_unit<event::Settings>("SIM0002"), 1000ms).has_value());
}

TEST(EngineScenario, AddedSimulatedUnitAnnouncesItself)
{
    EXPECT_TRUE(call(CallId::AddSimulatedUnit,
                     encode_args(wire::AddSimulatedUnitArgs{"SIM0003", 1003, 200000, 210000, 4}))
                    .ok());
    const auto connected =
        await_event<event::Connected>(of_unit<event::Connected>("SIM0003"), kEventLimit);
    ASSERT_TRUE(connected.has_value());
    EXPECT_EQ(connected->port, "simulator");
    EXPECT_EQ(listed_uuids(), (std::vector<std::string>{"SIM0001", "SIM0002", "SIM0003"}));

    // A report of more channels than a frame holds cannot be simulated.
    const Reply refused =
        call(CallId::AddSimulatedUnit,
             encode_args(wire::AddSimulatedUnitArgs{"SIM0004", 1004, 200000, 210000, 24}));
    EXPECT_EQ(refused.action, wire::Action::Panic);
}

TEST(EngineScenario, RemovedSimulatedUnitDisconnects)
{
    EXPECT_TRUE(
        call(CallId::RemoveSimulatedUnit, encode_args(wire::RemoveSimulatedUnitArgs{"NEVER-ADDED"}))
            .ok());
    EXPECT_TRUE(
        call(CallId::RemoveSimulatedUnit, encode_args(wire::RemoveSimulatedUnitArgs{"SIM0002"}))
            .ok());
    const auto gone =
        await_event<event::Disconnected>(of_unit<event::Disconnected>("SIM0002"), kEventLimit);
    ASSERT_TRUE(gone.has_value());
    EXPECT_EQ(gone->reason, "read failed: broken pipe (BrokenPipe)");
    EXPECT_EQ(listed_uuids(), (std::vector<std::string>{"SIM0001", "SIM0003"}));
}

// ---- The end of the stream ----

TEST(EngineScenario, ClosedStreamPortEndsForwardingForGood)
{
    Mailbox& box = Mailbox::instance();
    box.close(g_stream);
    // The next event is refused, which ends the forwarder; its end-of-stream
    // message goes to the same closed port.
    EXPECT_TRUE(call(CallId::ReadUnit, encode_args(wire::ReadUnitArgs{"SIM0001"})).ok());
    const auto deadline = std::chrono::steady_clock::now() + kEventLimit;
    while (box.refused(g_stream) < 2 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(10ms);
    EXPECT_EQ(box.refused(g_stream), 2);

    // Nobody can receive the events any more.
    const std::int64_t reply_port = fresh_port();
    const std::int64_t late = subscribe(reply_port);
    EXPECT_TRUE(await_reply(reply_port).ok());
    const std::optional<StreamItem> item = next_stream_item(late, kEventLimit);
    ASSERT_TRUE(item.has_value());
    EXPECT_TRUE(item->end);
}

// Waits (a bounded while) until list_units lists exactly these uuids.
bool wait_listed(const std::vector<std::string>& uuids)
{
    const auto deadline = std::chrono::steady_clock::now() + kEventLimit;
    while (listed_uuids() != uuids && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(10ms);
    return listed_uuids() == uuids;
}

TEST(EngineScenario, TheUnitsListStillFollowsTheUnitsAfterTheStreamEnded)
{
    // Unplugged: no longer listed, and no write is taken for it.
    EXPECT_TRUE(
        call(CallId::RemoveSimulatedUnit, encode_args(wire::RemoveSimulatedUnitArgs{"SIM0003"}))
            .ok());
    EXPECT_TRUE(wait_listed({"SIM0001"}));
    const wire::QelSettings settings = listed_settings("SIM0001");
    EXPECT_EQ(texts_of(write_unit("SIM0003", settings)),
              (std::vector<std::string>{"unit SIM0003 has not reported its settings yet"}));

    // Plugged in again: served and listed again.
    EXPECT_TRUE(call(CallId::AddSimulatedUnit,
                     encode_args(wire::AddSimulatedUnitArgs{"SIM0003", 1003, 200000, 210000, 4}))
                    .ok());
    EXPECT_TRUE(wait_listed({"SIM0001", "SIM0003"}));
}

} // namespace
} // namespace qel
