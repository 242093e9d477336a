// The messages engine threads exchange: commands to a device worker, events
// from workers and the scan thread, and the outcome of a write. Plain values
// that any thread may build, copy and send; no behaviour lives here.
#pragma once

#include "settings/settings.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>
#include <vector>

namespace qel {

// What a device worker is told to do, on its own command channel.
struct DeviceCommand {
    // Write these settings (already merged and validated) and confirm them.
    struct Write {
        Settings settings;
        bool operator==(const Write&) const = default;
    };
    // Poll the unit at the next chance.
    struct Refresh {
        bool operator==(const Refresh&) const = default;
    };

    std::variant<Write, Refresh> value;

    bool operator==(const DeviceCommand&) const = default;
};

// How one write ended. The variant index is the outcome's tag on the bridge.
struct WriteResult {
    // No usable report arrived in time after the write.
    struct NoAnswer {
        bool operator==(const NoAnswer&) const = default;
    };
    // The unit reported settings that differ from those written.
    struct Mismatch {
        std::vector<std::string> differences; // names of what differs
        bool operator==(const Mismatch&) const = default;
    };
    // An earlier write was still unconfirmed; nothing was written.
    struct Busy {
        bool operator==(const Busy&) const = default;
    };
    // Sending the settings frame failed.
    struct WriteFailed {
        std::string error; // the port's error text
        bool operator==(const WriteFailed&) const = default;
    };
    // The unit reported exactly what was written (its preset index apart).
    struct Confirmed {
        bool operator==(const Confirmed&) const = default;
    };

    using Variant = std::variant<NoAnswer, Mismatch, Busy, WriteFailed, Confirmed>;
    Variant value;

    bool operator==(const WriteResult&) const = default;
};

// A unit's text line that begins like this announces the unit.
inline constexpr std::string_view kVersionAnnouncement = "QEL";

inline bool announces_unit(std::string_view text)
{
    return text.starts_with(kVersionAnnouncement);
}

// The one event type of the events channel and the forward channel. The
// variant index is the event's tag on the bridge, but for TextLinesDropped,
// which the bridge carries as a version event.
struct EngineEvent {
    // A unit announced itself; sent by the event thread only.
    struct Connected {
        std::string uuid;
        std::string port;
        bool operator==(const Connected&) const = default;
    };
    // A device worker stopped, once, with its reason.
    struct Disconnected {
        std::string uuid;
        std::string reason;
        bool operator==(const Disconnected&) const = default;
    };
    // A settings report was decoded.
    struct Settings {
        std::string uuid;
        qel::Settings settings;
        bool operator==(const Settings&) const = default;
    };
    // A text line arrived.
    struct Version {
        std::string uuid;
        std::string text;
        bool operator==(const Version&) const = default;
    };
    // A write ended, in any way.
    struct WriteFinished {
        WriteResult outcome;
        std::string uuid;
        bool operator==(const WriteFinished&) const = default;
    };
    // The set of port-open failures changed; each text is "<port>: <error>".
    struct OpenProblems {
        std::vector<std::string> problems;
        bool operator==(const OpenProblems&) const = default;
    };
    // A unit sent text lines faster than they were taken, and this many of
    // them were dropped where this stands (see event_queue.h).
    struct TextLinesDropped {
        std::string uuid;
        std::uint64_t count = 0;
        bool operator==(const TextLinesDropped&) const = default;
    };

    using Variant = std::variant<Connected, Disconnected, Settings, Version, WriteFinished,
                                 OpenProblems, TextLinesDropped>;
    Variant value;

    // Stamped by the device worker that sent the event, 0 for none. The event
    // thread uses it to tell a replaced worker's late events from those of
    // the worker now serving the same uuid. It never leaves the engine.
    std::uint64_t worker = 0;

    bool operator==(const EngineEvent&) const = default;

    // The uuid the event is about; nullptr for OpenProblems, which concerns
    // no one unit.
    const std::string* uuid() const
    {
        return std::visit(
            [](const auto& event) -> const std::string* {
                if constexpr (std::is_same_v<std::decay_t<decltype(event)>, OpenProblems>) {
                    return nullptr;
                } else {
                    return &event.uuid;
                }
            },
            value);
    }
};

// The bridge carries the variant index as the tag, so the order is fixed.
static_assert(
    std::is_same_v<std::variant_alternative_t<0, WriteResult::Variant>, WriteResult::NoAnswer>);
static_assert(
    std::is_same_v<std::variant_alternative_t<4, WriteResult::Variant>, WriteResult::Confirmed>);
static_assert(
    std::is_same_v<std::variant_alternative_t<0, EngineEvent::Variant>, EngineEvent::Connected>);
static_assert(
    std::is_same_v<std::variant_alternative_t<5, EngineEvent::Variant>, EngineEvent::OpenProblems>);

} // namespace qel
