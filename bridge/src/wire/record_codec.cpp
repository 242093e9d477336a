// Byte layouts of the bridge records, written and read field by field in wire
// order. Any thread; no shared state.
#include "wire/record_codec.h"

#include "wire/wire_error.h"

#include <type_traits>

namespace qel::wire {

// An i32 count, then each text with its own i32 byte count.
void write_text_list(ByteWriter& out, const std::vector<std::string>& texts)
{
    write_list(out, texts, [](ByteWriter& o, const std::string& text) { o.write_text(text); });
}

// A channel takes seven bytes: the u32 frequency and then three one-byte flags.
void write_channel(ByteWriter& out, const QelChannel& channel)
{
    out.write_u32(channel.frequency);
    out.write_bool(channel.delayEnable);
    out.write_bool(channel.votingEnable);
    out.write_bool(channel.channelEnable);
}

// This field order is the settings' wire layout. read_settings must read in exactly this order,
// because nothing marks where one field ends and the next begins.
void write_settings(ByteWriter& out, const QelSettings& s)
{
    out.write_text(s.unitName);
    out.write_u32(s.unitSerialNum);
    out.write_text(s.voicePromptsEnable);
    out.write_bool(s.bootAnnounce);
    // delayMs takes only two bytes on the wire.
    out.write_u16(s.delayMs);
    out.write_text(s.hphMode);
    out.write_text(s.led);
    out.write_text(s.charge);
    out.write_text(s.squelch);
    out.write_text(s.abButton);
    out.write_text(s.starButton);
    out.write_text(s.rfMode);
    out.write_text(s.compander);
    out.write_text(s.batteryType);
    out.write_text(s.encryption);
    out.write_text(s.audioEq);
    out.write_bool(s.gainBoost);
    out.write_u32(s.minFreq);
    out.write_u32(s.maxFreq);
    // Channels come last, as a count and then seven bytes for each channel.
    write_list(out, s.channels, write_channel);
}

// Each optional is a presence flag and then its value only if present. A unit with uuid "A", port
// "B", no version, no settings and an empty settingsJson takes 5+5+1+1+4 = 16 bytes.
void write_unit_info(ByteWriter& out, const UnitInfo& unit)
{
    out.write_text(unit.uuid);
    out.write_text(unit.port);
    out.write_bool(unit.version.has_value());
    if (unit.version) out.write_text(*unit.version);
    out.write_bool(unit.settings.has_value());
    if (unit.settings) write_settings(out, *unit.settings);
    out.write_text(unit.settingsJson);
}

void write_unit_write_result(ByteWriter& out, const UnitWriteResult& result)
{
    out.write_text(result.uuid);
    out.write_text(result.unitName);
    write_text_list(out, result.problems);
}

void write_setting_options(ByteWriter& out, const SettingOptions& o)
{
    // The ten lists are written back to back in this fixed order, with no count of lists;
    // read_setting_options depends on the same order.
    for (const auto* list : {&o.voicePromptsEnable, &o.hphMode, &o.led, &o.charge, &o.squelch,
                             &o.buttons, &o.rfMode, &o.compander, &o.batteryType, &o.audioEq}) {
        write_text_list(out, *list);
    }
}

void write_build_features(ByteWriter& out, const BuildFeatures& features)
{
    // The whole record is a single flag byte.
    out.write_bool(features.rfModeEnabled);
}

void write_event(ByteWriter& out, const QelEvent& event)
{
    // The tag is the variant's index, so the order of QelEvent's alternatives sets tags 0 to 5;
    // reordering them changes the wire, and the case numbers in read_event must follow.
    out.write_i32(static_cast<std::int32_t>(event.index()));
    std::visit(
        [&out](const auto& e) {
            using E = std::decay_t<decltype(e)>;
            if constexpr (std::is_same_v<E, event::Connected>) {
                out.write_text(e.uuid);
                out.write_text(e.port);
            } else if constexpr (std::is_same_v<E, event::Disconnected>) {
                out.write_text(e.uuid);
                out.write_text(e.reason);
            } else if constexpr (std::is_same_v<E, event::Settings>) {
                out.write_text(e.uuid);
                write_settings(out, e.settings);
            } else if constexpr (std::is_same_v<E, event::Version>) {
                out.write_text(e.uuid);
                out.write_text(e.text);
            } else if constexpr (std::is_same_v<E, event::WriteFinished>) {
                out.write_text(e.uuid);
                out.write_bool(e.ok);
                out.write_text(e.message);
            } else {
                // A new alternative fails to compile here instead of being written as
                // OpenProblems.
                static_assert(std::is_same_v<E, event::OpenProblems>);
                write_text_list(out, e.problems);
            }
        },
        event);
}

std::vector<std::string> read_text_list(ByteReader& in)
{
    // A lambda is used because read_text is a member function and cannot be passed directly.
    return read_list<std::string>(in, [](ByteReader& r) { return r.read_text(); });
}

QelChannel read_channel(ByteReader& in)
{
    QelChannel channel;
    channel.frequency = in.read_u32();
    channel.delayEnable = in.read_bool();
    channel.votingEnable = in.read_bool();
    channel.channelEnable = in.read_bool();
    return channel;
}

QelSettings read_settings(ByteReader& in)
{
    QelSettings s;
    s.unitName = in.read_text();
    s.unitSerialNum = in.read_u32();
    s.voicePromptsEnable = in.read_text();
    s.bootAnnounce = in.read_bool();
    s.delayMs = in.read_u16();
    s.hphMode = in.read_text();
    s.led = in.read_text();
    s.charge = in.read_text();
    s.squelch = in.read_text();
    s.abButton = in.read_text();
    s.starButton = in.read_text();
    s.rfMode = in.read_text();
    s.compander = in.read_text();
    s.batteryType = in.read_text();
    s.encryption = in.read_text();
    s.audioEq = in.read_text();
    s.gainBoost = in.read_bool();
    s.minFreq = in.read_u32();
    s.maxFreq = in.read_u32();
    s.channels = read_list<QelChannel>(in, read_channel);
    return s;
}

UnitInfo read_unit_info(ByteReader& in)
{
    UnitInfo unit;
    unit.uuid = in.read_text();
    unit.port = in.read_text();
    // read_bool treats any nonzero byte as present, and only then is the text read.
    if (in.read_bool()) unit.version = in.read_text();
    if (in.read_bool()) unit.settings = read_settings(in);
    unit.settingsJson = in.read_text();
    return unit;
}

UnitWriteResult read_unit_write_result(ByteReader& in)
{
    UnitWriteResult result;
    result.uuid = in.read_text();
    result.unitName = in.read_text();
    result.problems = read_text_list(in);
    return result;
}

SettingOptions read_setting_options(ByteReader& in)
{
    SettingOptions o;
    // The lists are read in the same order write_setting_options writes them.
    for (auto* list : {&o.voicePromptsEnable, &o.hphMode, &o.led, &o.charge, &o.squelch, &o.buttons,
                       &o.rfMode, &o.compander, &o.batteryType, &o.audioEq}) {
        *list = read_text_list(in);
    }
    return o;
}

BuildFeatures read_build_features(ByteReader& in)
{
    // A single flag makes up the whole record.
    return BuildFeatures{.rfModeEnabled = in.read_bool()};
}

QelEvent read_event(ByteReader& in)
{
    // The tag is read before any field, so an unknown tag fails before anything else is read.
    const std::int32_t tag = in.read_i32();
    switch (tag) {
    case 0: {
        event::Connected e;
        e.uuid = in.read_text();
        e.port = in.read_text();
        return e;
    }
    case 1: {
        event::Disconnected e;
        e.uuid = in.read_text();
        e.reason = in.read_text();
        return e;
    }
    case 2: {
        event::Settings e;
        e.uuid = in.read_text();
        e.settings = read_settings(in);
        return e;
    }
    case 3: {
        event::Version e;
        e.uuid = in.read_text();
        e.text = in.read_text();
        return e;
    }
    case 4: {
        event::WriteFinished e;
        e.uuid = in.read_text();
        e.ok = in.read_bool();
        e.message = in.read_text();
        return e;
    }
    // Tag 5 is the last alternative, OpenProblems.
    case 5:
        return event::OpenProblems{.problems = read_text_list(in)};
    }
    // Any other tag, negative ones included, throws; by then the reader is already past the tag.
    throw WireError("event decoding failed: unknown event tag " + std::to_string(tag));
}

} // namespace qel::wire
