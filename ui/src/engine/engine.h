// Engine: the eleven numbered calls that the UI makes, as one interface.
// Main thread only. EngineApi implements it over the engine library's
// exports (the real engine); tests of the model implement it with a scripted
// engine whose replies they complete when they choose. Calls 2
// (check_settings), 9 (add_simulated_unit) and 10 (remove_simulated_unit)
// are never made by the UI and have no method here.
//
// A synchronous call returns its value or throws the call's error. An
// asynchronous call returns a future that completes with the value or fails
// with the call's error. event_stream returns its stream at once.
#pragma once

#include "runtime/future.h"
#include "runtime/stream.h"
#include "wire/records.h"

#include <string>
#include <vector>

namespace qel::ui {

class Engine {
public:
    virtual ~Engine() = default;

    // Synchronous: they read no engine state and work before start.
    virtual wire::BuildFeatures build_features() = 0;                       // call 1
    virtual std::string core_version() = 0;                                  // call 3
    virtual wire::SettingOptions setting_options() = 0;                     // call 4
    virtual wire::QelSettings default_settings() = 0;                        // call 6

    virtual Stream<wire::QelEvent> event_stream() = 0;                       // call 5
    virtual Future<void> init_app() = 0;                                     // call 7
    virtual Future<void> read_unit(std::string uuid) = 0;                    // call 8
    virtual Future<void> start(bool simulate) = 0;                           // call 11
    virtual Future<std::vector<wire::UnitInfo>> list_units() = 0;            // call 12
    virtual Future<std::vector<wire::UnitWriteResult>>
    write_all_units(wire::QelSettings settings, bool keepCharge) = 0;        // call 13
    virtual Future<std::vector<std::string>> write_unit(std::string uuid, wire::QelSettings settings,
                                                        bool keepName, bool keepCharge) = 0; // call 14
};

} // namespace qel::ui
