// Argument lists of the numbered calls, written and read in wire order.
// Any thread; no shared state.
#include "wire/call_args.h"

#include "wire/record_codec.h"
#include "wire/wire_error.h"

#include <charconv>

namespace qel::wire {

// The uuid goes first and the settings after it; read_args for CheckSettingsArgs reads in the same
// order, and the two must change together.
void write_args(ByteWriter& out, const CheckSettingsArgs& args)
{
    out.write_text(args.uuid);
    write_settings(out, args.settings);
}

void write_args(ByteWriter& out, const EventStreamArgs& args)
{
    // The port travels as decimal text with an i32 byte count in front: port 5 becomes the count 1
    // and then the single byte for "5"; parse_sink_port turns it back.
    out.write_text(std::to_string(args.port));
}

void write_args(ByteWriter& out, const ReadUnitArgs& args)
{
    out.write_text(args.uuid);
}

// Four i32 fields follow the name. The reader cannot tell them apart, so a swapped order on either
// side would decode without error into wrong values.
void write_args(ByteWriter& out, const AddSimulatedUnitArgs& args)
{
    out.write_text(args.name);
    out.write_i32(args.serialNumber);
    out.write_i32(args.minFreq);
    out.write_i32(args.maxFreq);
    out.write_i32(args.channelCount);
}

void write_args(ByteWriter& out, const RemoveSimulatedUnitArgs& args)
{
    out.write_text(args.name);
}

void write_args(ByteWriter& out, const StartArgs& args)
{
    out.write_bool(args.simulate);
}

void write_args(ByteWriter& out, const WriteAllUnitsArgs& args)
{
    write_settings(out, args.settings);
    out.write_bool(args.keepCharge);
}

void write_args(ByteWriter& out, const WriteUnitArgs& args)
{
    out.write_text(args.uuid);
    write_settings(out, args.settings);
    out.write_bool(args.keepName);
    out.write_bool(args.keepCharge);
}

// Each reader stops after its last field, and a failed read throws WireError.
void read_args(ByteReader& in, CheckSettingsArgs& args)
{
    args.uuid = in.read_text();
    args.settings = read_settings(in);
}

void read_args(ByteReader& in, EventStreamArgs& args)
{
    // A sink text that is not a number throws here, after read_text has already moved the reader
    // past it.
    args.port = parse_sink_port(in.read_text());
}

void read_args(ByteReader& in, ReadUnitArgs& args)
{
    args.uuid = in.read_text();
}

void read_args(ByteReader& in, AddSimulatedUnitArgs& args)
{
    args.name = in.read_text();
    args.serialNumber = in.read_i32();
    args.minFreq = in.read_i32();
    args.maxFreq = in.read_i32();
    args.channelCount = in.read_i32();
}

void read_args(ByteReader& in, RemoveSimulatedUnitArgs& args)
{
    args.name = in.read_text();
}

void read_args(ByteReader& in, StartArgs& args)
{
    args.simulate = in.read_bool();
}

void read_args(ByteReader& in, WriteAllUnitsArgs& args)
{
    args.settings = read_settings(in);
    args.keepCharge = in.read_bool();
}

void read_args(ByteReader& in, WriteUnitArgs& args)
{
    args.uuid = in.read_text();
    args.settings = read_settings(in);
    args.keepName = in.read_bool();
    args.keepCharge = in.read_bool();
}

std::int64_t parse_sink_port(std::string_view text)
{
    // from_chars takes a "-" but not a "+", and stops quietly at the first
    // non-digit; the sign and the digits are therefore checked here first.
    std::string_view digits = text;
    // Only one sign is dropped, so "--5" keeps a "-" and fails the digit test below.
    if (digits.starts_with('+') || digits.starts_with('-')) digits.remove_prefix(1);
    // An empty text, a lone sign, or text such as "12a" or " 12" all fail here and go to the
    // throw.
    if (!digits.empty() && digits.find_first_not_of("0123456789") == std::string_view::npos) {
        // from_chars takes "-42" whole, but for "+42" it must see only "42", because it rejects a
        // leading "+".
        const std::string_view number = text.starts_with('-') ? text : digits;
        std::int64_t port = 0;
        const auto [end, error] =
            std::from_chars(number.data(), number.data() + number.size(), port);
        // A value past the 64-bit range, such as "9223372036854775808", gives result_out_of_range
        // and goes to the throw.
        if (error == std::errc{} && end == number.data() + number.size()) return port;
    }
    // The message quotes the raw text as it came in.
    throw WireError("decoding failed: the stream sink \"" + std::string(text) +
                    "\" is not a signed 64-bit decimal number");
}

} // namespace qel::wire
