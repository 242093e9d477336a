// Argument lists of the numbered calls that take arguments, each a struct
// with its fields in wire order, and their byte layouts in both directions.
// Any thread. The calls without arguments (build_features, core_version,
// setting_options, default_settings, init_app, list_units) have no struct:
// their data length must be 0.
//
// The readers stop after the last argument; the consumption check
// (ByteReader::expect_consumed) is the caller's, because event_stream must
// hold its sink before the check can fail.
#pragma once

#include "wire/byte_reader.h"
#include "wire/byte_writer.h"
#include "wire/records.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace qel::wire {

struct CheckSettingsArgs {
    std::string uuid;
    QelSettings settings;
    bool operator==(const CheckSettingsArgs&) const = default;
};

// The stream sink travels as the decimal text of the UI's stream port.
struct EventStreamArgs {
    std::int64_t port = 0;
    bool operator==(const EventStreamArgs&) const = default;
};

struct ReadUnitArgs {
    std::string uuid;
    bool operator==(const ReadUnitArgs&) const = default;
};

struct AddSimulatedUnitArgs {
    std::string name;
    std::int32_t serialNumber = 0;
    std::int32_t minFreq = 0; // kHz
    std::int32_t maxFreq = 0; // kHz
    std::int32_t channelCount = 0;
    bool operator==(const AddSimulatedUnitArgs&) const = default;
};

struct RemoveSimulatedUnitArgs {
    std::string name;
    bool operator==(const RemoveSimulatedUnitArgs&) const = default;
};

struct StartArgs {
    bool simulate = false;
    bool operator==(const StartArgs&) const = default;
};

struct WriteAllUnitsArgs {
    QelSettings settings;
    bool keepCharge = false;
    bool operator==(const WriteAllUnitsArgs&) const = default;
};

struct WriteUnitArgs {
    std::string uuid;
    QelSettings settings;
    bool keepName = false;
    bool keepCharge = false;
    bool operator==(const WriteUnitArgs&) const = default;
};

void write_args(ByteWriter& out, const CheckSettingsArgs& args);
void write_args(ByteWriter& out, const EventStreamArgs& args);
void write_args(ByteWriter& out, const ReadUnitArgs& args);
void write_args(ByteWriter& out, const AddSimulatedUnitArgs& args);
void write_args(ByteWriter& out, const RemoveSimulatedUnitArgs& args);
void write_args(ByteWriter& out, const StartArgs& args);
void write_args(ByteWriter& out, const WriteAllUnitsArgs& args);
void write_args(ByteWriter& out, const WriteUnitArgs& args);

// Each throws WireError when the bytes do not hold the arguments.
void read_args(ByteReader& in, CheckSettingsArgs& args);
void read_args(ByteReader& in, EventStreamArgs& args);
void read_args(ByteReader& in, ReadUnitArgs& args);
void read_args(ByteReader& in, AddSimulatedUnitArgs& args);
void read_args(ByteReader& in, RemoveSimulatedUnitArgs& args);
void read_args(ByteReader& in, StartArgs& args);
void read_args(ByteReader& in, WriteAllUnitsArgs& args);
void read_args(ByteReader& in, WriteUnitArgs& args);

// The stream port in a sink text: an optional "+" or "-", then one or more
// decimal digits, nothing else, within the signed 64-bit range. Anything else
// throws WireError.
std::int64_t parse_sink_port(std::string_view text);

} // namespace qel::wire
