// The real engine library of this build, bound through EngineBridge exactly
// as the UI binds it, for tests and benchmarks on the GLib main loop without
// a display. Main thread of the test only.
//
// The engine starts once per process and never stops, so a program that
// uses it is a scenario (*_scenario.cpp beside the tests): its tests are the
// ordered steps of one run, and ctest runs the program whole.
#pragma once

#include "engine/engine_bridge.h"
#include "support/main_loop_wait.h"
#include "wire/byte_writer.h"
#include "wire/call_args.h"

#include <cstdlib>
#include <string>

#ifndef QEL_ENGINE_BUILD_DIR
#error "QEL_ENGINE_BUILD_DIR must name the folder of this build's libqel_engine.so"
#endif

namespace qel::ui::test {

// Points QEL_ENGINE_DIR at this build's engine library and awaits
// EngineBridge::init; once per process, later calls return at once. The
// engine is bound but not started: start it with EngineBridge's start.
inline void initRealEngine()
{
    if (EngineBridge::instance().isInitialised()) return;
    ::setenv(kEngineDirVariable, QEL_ENGINE_BUILD_DIR, 1);
    await(EngineBridge::init());
}

// Makes an asynchronous call without a result that the UI itself never
// makes, its arguments encoded in wire order.
template <typename Args>
Future<void> callWithoutResult(wire::CallId call, const Args& args)
{
    wire::ByteWriter out;
    wire::write_args(out, args);
    return EngineBridge::instance().api().callAsync<void>(call, out.bytes(), readNothing);
}

// Adds a simulated unit to a started, simulating engine (call 9): it connects
// and announces itself on the event stream like the first two ("SIM0001",
// "SIM0002"). At most 23 channels, which is what one frame can report.
inline Future<void> addSimulatedUnit(const wire::AddSimulatedUnitArgs& unit)
{
    return callWithoutResult(wire::CallId::AddSimulatedUnit, unit);
}

// Unplugs a simulated unit (call 10): it disconnects. An unknown name is no
// error.
inline Future<void> removeSimulatedUnit(std::string name)
{
    return callWithoutResult(wire::CallId::RemoveSimulatedUnit,
                             wire::RemoveSimulatedUnitArgs{std::move(name)});
}

} // namespace qel::ui::test
