// The unit manager: the units map, one device worker per unit, the event
// thread "qel-events" that folds worker events into the map and forwards them,
// and the operations the engine API calls. Every member function may be
// called from any thread; it does not find units (the port scan and the
// simulated units call spawn_worker) and does not talk to the UI.
#pragma once

#include "device/port.h"
#include "manager/locked.h"
#include "messages/channel.h"
#include "messages/engine_messages.h"
#include "messages/event_queue.h"
#include "settings/settings.h"
#include "settings/write_validation.h"

#include <cstdint>
#include <expected>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace qel {

// One unit the engine has a worker for, keyed by its uuid in the units map.
struct UnitEntry {
    // The only sender of the unit's command channel: dropping the entry
    // closes the channel, and the unit's worker then stops.
    Sender<DeviceCommand> commands;
    std::string uuid;
    std::string port;                   // serial port path, or "simulator"
    std::optional<Settings> settings;   // the last report
    std::optional<std::string> version; // the last text line, whatever it says
    bool writePending = false;          // a Write went out and its WriteFinished has not come back
    bool announced = false;             // Connected has been forwarded; only these are listed
    // The token of the worker serving this entry. A replaced entry's worker
    // keeps running until it notices its closed channel; its late events carry
    // its own token and must not touch the entry that replaced it.
    std::uint64_t worker = 0;
};

using UnitsMap = std::unordered_map<std::string, UnitEntry>;

// Port path to the error text that opening it gave; the port scan's alone.
using OpenProblemsMap = std::map<std::string, std::string>;

// An independent copy of one announced entry.
struct UnitSnapshot {
    std::string uuid;
    std::string port;
    std::optional<Settings> settings;
    std::optional<std::string> version;
};

enum class PortScan { Off, On };

// A handle on the engine's manager; copies share the same maps and channels.
// Every copy is also a producer of the events channel, so the event thread
// runs as long as a copy exists.
class Manager {
public:
    struct Started;

    // Creates the channels and maps, starts the detached thread "qel-events"
    // and, with PortScan::On, the detached thread "qel-scan". Gives the
    // manager and the receiving end of the forward channel, which gets every
    // event the UI should see, in order, from the start. Throws
    // std::runtime_error("spawn event thread: ..." / "spawn scan thread: ...")
    // when a thread cannot be created.
    [[nodiscard]] static Started start(PortScan scan);

    // Enters a unit (replacing an entry with the same uuid, whose worker then
    // stops) and starts its device worker on the detached thread "qel-<uuid>"
    // (cut to 15 bytes). The worker owns the port from here on. Throws
    // std::runtime_error("spawn device thread: ...") when the thread cannot be
    // created (the entry stays inserted) or its command channel cannot be
    // made (nothing is inserted).
    void spawn_worker(std::string uuid, std::string port_name, std::unique_ptr<Port> port) const;

    // The announced units, sorted by uuid comparing bytes.
    [[nodiscard]] std::vector<UnitSnapshot> snapshot() const;

    // Checks, merges and validates under the units lock and, when accepted,
    // marks the unit's write pending and hands the merged settings to its
    // worker, all without letting go of the lock.
    [[nodiscard]] std::expected<void, WriteError> write(const std::string& uuid, Settings settings,
                                                        bool keepName, bool keepCharge) const;

    // All or nothing: every entry of the map, announced or not, is checked
    // with keepName true. When any refuses, nothing is sent and the refusals
    // come back in uuid order; otherwise every unit gets its own merged
    // settings and the uuids written come back in byte order.
    [[nodiscard]] std::expected<std::vector<std::string>, std::vector<WriteError>>
    request_write_all(const Settings& settings, bool keepCharge) const;

    // Asks the unit's worker to poll at once; an unknown uuid does nothing.
    void refresh(const std::string& uuid) const;

    // The write check without side effects, in this order: NotConnected,
    // StillConfirming, NoSettings, then merge and validation (Invalid). The
    // caller holds the units lock and does the marking and sending itself.
    [[nodiscard]] static std::expected<Settings, WriteError>
    prepare_write(const UnitsMap& units, const std::string& uuid, Settings given, bool keepName,
                  bool keepCharge);

    // Body of the thread "qel-events": folds each event into the map,
    // announces units and forwards what the UI may see. Ends when every
    // events sender is gone. Once a forward send fails (the forwarder has
    // ended) it stops forwarding but goes on keeping the map.
    static void event_loop(EventReceiver events, EventSender forward,
                           std::shared_ptr<Locked<UnitsMap>> units);

    // Body of the thread "qel-scan" (manager/port_scan.cpp): a scan pass
    // once a second, the first at once. Returns only when a device thread
    // cannot be started, which ends the scan thread.
    void scan_loop() const;

    // What the port scan and tests work with.
    const EventSender& events() const { return m_events; }
    Locked<UnitsMap>& units() const { return *m_units; }
    Locked<OpenProblemsMap>& open_problems() const { return *m_open_problems; }

private:
    Manager(EventSender events, std::shared_ptr<Locked<UnitsMap>> units,
            std::shared_ptr<Locked<OpenProblemsMap>> open_problems);

    EventSender m_events;
    std::shared_ptr<Locked<UnitsMap>> m_units;
    std::shared_ptr<Locked<OpenProblemsMap>> m_open_problems;
};

struct Manager::Started {
    Manager manager;
    EventReceiver forward;
};

} // namespace qel
