// The bodies of the fourteen numbered calls, with decoded arguments and
// decoded results. The bridge's dispatchers decode the arguments, call these,
// encode the returned value as the success reply and post or return it; an
// exception thrown here becomes the call's panic reply, carrying what(), and
// ends only this call. Refusals that belong to a call's purpose are ordinary
// return values (lists of problem texts), never exceptions.
//
// Threads: the synchronous calls run on the caller's thread (in practice the
// UI thread, which they block meanwhile); the asynchronous ones run on a
// bridge worker pool thread, concurrently with each other, so two calls made
// one after the other may finish in either order. Bodies share state only
// through the engine's own globals and locks.
#pragma once

#include "bridge/stream_sink.h"
#include "wire/records.h"

#include <cstdint>
#include <string>
#include <vector>

namespace qel::api {

// Synchronous calls (caller's thread). They read no engine state and work
// before start.

// Call 1: the engine's build-time flags.
wire::BuildFeatures build_features();
// Call 3: the engine's version text.
std::string core_version();
// Call 4: the allowed labels of the enumerated settings.
wire::SettingOptions setting_options();
// Call 6: the factory default settings.
wire::QelSettings default_settings();

// Asynchronous calls (bridge worker pool thread).

// Call 2: the problems that writing these settings to the unit would meet,
// without writing.
std::vector<std::string> check_settings(std::string uuid, wire::QelSettings settings);

// Call 5: subscribes the sink to the engine's events. The body keeps the sink
// (by moving it into the thread that forwards events) for as long as events
// flow; each event goes out with sink.post(wire::event_message(...)). Dropping
// the last copy of the sink sends the end-of-stream message, so a body that
// has no events to give simply lets the sink go. The dispatcher posts the
// success reply 00 when the body returns.
void event_stream(bridge::StreamSink sink);

// Call 7: the bridge's one-time set-up in the engine (backtraces and the
// failure hook). Its body belongs to the bridge run time.
void init_app();

// Call 8: asks one unit to report its settings again.
void read_unit(std::string uuid);

// Call 9: adds a simulated unit (only while simulating).
void add_simulated_unit(std::string name, std::int32_t serial_number, std::int32_t min_freq_khz,
                        std::int32_t max_freq_khz, std::int32_t channel_count);

// Call 10: unplugs a simulated unit.
void remove_simulated_unit(std::string name);

// Call 11: starts the engine once per process.
void start(bool simulate);

// Call 12: the announced units with their settings.
std::vector<wire::UnitInfo> list_units();

// Call 13: writes the settings to every unit, all or none. The refused
// units, each with its problems; or, when none refused, the units written,
// each without problems.
std::vector<wire::UnitWriteResult> write_all_units(wire::QelSettings settings, bool keep_charge);

// Call 14: writes the settings to one unit; the problems that refused it.
std::vector<std::string> write_unit(std::string uuid, wire::QelSettings settings, bool keep_name,
                                    bool keep_charge);

} // namespace qel::api
