// EngineBridge: the UI's one entry to the engine library. Main thread only.
//
// EngineBridge::init opens and checks the library and sets up the bridge,
// once per process, and binds the EngineApi that the bridge is, so that the
// calls go to the engine from then on. Before that, every call refuses with an
// EngineError (NotInitialised) and sends nothing (see engine_api.h): sync
// calls and event_stream throw it, async calls return a future failed with it.
// There is no teardown: once set, the bridge stays set until the process ends.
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

class EngineBridge final : public EngineApi {
public:
    // The single instance, made at its first use and never destroyed; it is
    // the Engine that the UI calls.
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

    bool isInitialised() const { return isBound(); }

    // The API behind the calls, for tests and benchmarks that make calls the
    // UI never makes (EngineApi::callAsync). Throws NotInitialised before init.
    EngineApi& api();

private:
    EngineBridge() = default;

    Future<void> initialise();

    std::unique_ptr<EngineLibrary> m_library;
};

} // namespace qel::ui
