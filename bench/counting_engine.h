// An Engine that hands every call to another one and counts what the
// program benchmarks report: the list_units calls made and the events that
// reached the state. Main thread only, like the Engine it wraps.
#pragma once

#include "engine/engine.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace qel::bench {

using namespace qel::ui;

class CountingEngine final : public Engine {
public:
    explicit CountingEngine(Engine& engine) : m_engine(engine) {}

    std::uint64_t listCalls() const { return m_lists; }
    std::uint64_t events() const { return m_events; }

    wire::BuildFeatures build_features() override { return m_engine.build_features(); }
    std::string core_version() override { return m_engine.core_version(); }
    wire::SettingOptions setting_options() override { return m_engine.setting_options(); }
    wire::QelSettings default_settings() override { return m_engine.default_settings(); }

    // The engine's stream, passed on item by item as it comes, and counted.
    Stream<wire::QelEvent> event_stream() override
    {
        m_forwarding = m_engine.event_stream().listen(
            [this](const wire::QelEvent& event) {
                ++m_events;
                m_passedOn.add(event);
            },
            [this](std::exception_ptr error) { m_passedOn.addError(std::move(error)); },
            [this] { m_passedOn.close(); });
        return m_passedOn.stream();
    }

    Future<void> init_app() override { return m_engine.init_app(); }
    Future<void> read_unit(std::string uuid) override
    {
        return m_engine.read_unit(std::move(uuid));
    }
    Future<void> start(bool simulate) override { return m_engine.start(simulate); }
    Future<std::vector<wire::UnitInfo>> list_units() override
    {
        ++m_lists;
        return m_engine.list_units();
    }
    Future<std::vector<wire::UnitWriteResult>> write_all_units(wire::QelSettings settings,
                                                               bool keepCharge) override
    {
        return m_engine.write_all_units(std::move(settings), keepCharge);
    }
    Future<std::vector<std::string>> write_unit(std::string uuid, wire::QelSettings settings,
                                                bool keepName, bool keepCharge) override
    {
        return m_engine.write_unit(std::move(uuid), std::move(settings), keepName, keepCharge);
    }

private:
    Engine& m_engine;
    std::uint64_t m_lists = 0;
    std::uint64_t m_events = 0;
    StreamController<wire::QelEvent> m_passedOn;
    Subscription m_forwarding;
};

} // namespace qel::bench
