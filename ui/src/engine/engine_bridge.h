// EngineBridge: the UI's one entry to the engine library. Main thread only.
//
// EngineBridge::init opens and checks the library and sets up the bridge,
// once per process; afterwards the bridge implements Engine by handing each
// call to its EngineApi. Before that, every call refuses with an EngineError
// (NotInitialised) and sends nothing: sync calls and event_stream throw it,
// async calls return a future failed with it. There is no teardown: once set,
// the bridge stays set until the process ends.
//
// Start-up, in main's order:
//     co_await EngineBridge::init();
//     Engine& engine = EngineBridge::instance();   // for AppState
//     ... engine.start(simulateRequested()) ...
#pragma once

#include "engine/engine.h"
#include "engine/engine_api.h"
#include "engine/engine_library.h"

#include <memory>

namespace qel::ui {

class EngineBridge final : public Engine {
public:
    // The single instance, made at its first use and never destroyed.
    static EngineBridge& instance();

    // Binds the engine, in this order: refuse a second initialisation
    // (AlreadyInitialised, changing nothing); open the library (see
    // engine_library.h); call interface_hash before anything else and refuse
    // an engine built from another interface (InterfaceMismatch, both values,
    // the UI's first); register the post function and the run time's table;
    // obtain the shutdown hook (once per process; it runs when the process's
    // statics are destroyed and makes the engine's posting inert); set the
    // bridge; await init_app. A failure before the bridge is set leaves it
    // unset; a failure of init_app fails init with the bridge already set.
    static Future<void> init();

    bool isInitialised() const { return m_api != nullptr; }

    // The API behind the calls, for tests and benchmarks that make calls the
    // UI never makes (EngineApi::callAsync). Throws NotInitialised before init.
    EngineApi& api();

    wire::BuildFeatures build_features() override;
    std::string core_version() override;
    wire::SettingOptions setting_options() override;
    wire::QelSettings default_settings() override;

    Stream<wire::QelEvent> event_stream() override;
    Future<void> init_app() override;
    Future<void> read_unit(std::string uuid) override;
    Future<void> start(bool simulate) override;
    Future<std::vector<wire::UnitInfo>> list_units() override;
    Future<std::vector<wire::UnitWriteResult>> write_all_units(wire::QelSettings settings,
                                                               bool keepCharge) override;
    Future<std::vector<std::string>> write_unit(std::string uuid, wire::QelSettings settings,
                                                bool keepName, bool keepCharge) override;

private:
    EngineBridge() = default;

    Future<void> initialise();

    // The API for `call`, or the NotInitialised error naming it.
    EngineApi& apiFor(wire::CallId call);

    // The async call made through the API, or a future failed with the
    // NotInitialised error naming it.
    template <typename T, typename MakeCall>
    Future<T> whenBound(wire::CallId call, MakeCall make_call)
    {
        if (!isInitialised()) {
            return Future<T>::failed(
                std::make_exception_ptr(EngineError::notInitialised(callName(call))));
        }
        return make_call(*m_api);
    }

    std::unique_ptr<EngineLibrary> m_library;
    std::unique_ptr<EngineApi> m_api;
};

} // namespace qel::ui
