// ScriptedEngine: an Engine whose asynchronous replies the test gives, in the
// order it chooses, so that interleavings are exact. Main thread only, like
// the model it drives. Every call is recorded (by name, in order), every
// reply waits in a queue of its kind until the test completes it, and events
// are pushed into the event stream by the test.
#pragma once

#include "engine/engine.h"

#include <deque>
#include <string>
#include <utility>
#include <vector>

namespace qel::ui::testing {

struct WriteUnitCall {
    std::string uuid;
    wire::QelSettings settings;
    bool keepName = false;
    bool keepCharge = false;
    Completer<std::vector<std::string>> reply;
};

struct WriteAllCall {
    wire::QelSettings settings;
    bool keepCharge = false;
    Completer<std::vector<wire::UnitWriteResult>> reply;
};

class ScriptedEngine : public Engine {
public:
    wire::BuildFeatures features{true};
    wire::QelSettings defaults;
    wire::SettingOptions options;                             // what setting_options answers
    std::vector<std::string> calls;                           // call names, in the order made
    std::vector<bool> starts;                                 // simulate flags given to start
    std::vector<std::string> reads;                           // uuids given to read_unit
    std::deque<Completer<std::vector<wire::UnitInfo>>> lists; // oldest first
    std::deque<WriteUnitCall> unitWrites;
    std::deque<WriteAllCall> allWrites;
    StreamController<wire::QelEvent> events;

    wire::BuildFeatures build_features() override
    {
        calls.push_back("build_features");
        return features;
    }
    std::string core_version() override
    {
        calls.push_back("core_version");
        return "scripted";
    }
    wire::SettingOptions setting_options() override
    {
        calls.push_back("setting_options");
        return options;
    }
    wire::QelSettings default_settings() override
    {
        calls.push_back("default_settings");
        return defaults;
    }
    Stream<wire::QelEvent> event_stream() override
    {
        calls.push_back("event_stream");
        // A new stream for each state that subscribes (tables of cases make
        // several states in one test).
        events = StreamController<wire::QelEvent>();
        return events.stream();
    }
    Future<void> init_app() override
    {
        calls.push_back("init_app");
        return Future<void>::ready();
    }
    Future<void> read_unit(std::string uuid) override
    {
        calls.push_back("read_unit");
        reads.push_back(std::move(uuid));
        return Future<void>::ready();
    }
    Future<void> start(bool simulate) override
    {
        calls.push_back("start");
        starts.push_back(simulate);
        return Future<void>::ready();
    }
    Future<std::vector<wire::UnitInfo>> list_units() override
    {
        calls.push_back("list_units");
        return lists.emplace_back().future();
    }
    Future<std::vector<wire::UnitWriteResult>> write_all_units(wire::QelSettings settings,
                                                               bool keepCharge) override
    {
        calls.push_back("write_all_units");
        return allWrites.emplace_back(WriteAllCall{std::move(settings), keepCharge, {}})
            .reply.future();
    }
    Future<std::vector<std::string>> write_unit(std::string uuid, wire::QelSettings settings,
                                                bool keepName, bool keepCharge) override
    {
        calls.push_back("write_unit");
        return unitWrites
            .emplace_back(
                WriteUnitCall{std::move(uuid), std::move(settings), keepName, keepCharge, {}})
            .reply.future();
    }

    // Answers the oldest list_units request that is still open.
    void answerList(std::vector<wire::UnitInfo> units) { answerList(0, std::move(units)); }

    // Answers the open list_units request at `index` (0 the oldest).
    void answerList(std::size_t index, std::vector<wire::UnitInfo> units)
    {
        Completer<std::vector<wire::UnitInfo>> reply = lists.at(index);
        lists.erase(lists.begin() + static_cast<std::ptrdiff_t>(index));
        reply.complete(std::move(units));
    }

    // Answers every open request with these units (so no handler is left
    // suspended at the end of a test).
    void answerAllLists(const std::vector<wire::UnitInfo>& units)
    {
        while (!lists.empty())
            answerList(units);
    }

    void emit(const wire::QelEvent& event) { events.add(event); }
};

} // namespace qel::ui::testing
