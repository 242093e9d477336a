// The unit manager: start-up, entering units and starting their workers, the
// event thread's loop, and the write, refresh and snapshot operations. Any
// thread; the units lock is the only lock taken here and never with another.
#include "manager/manager.h"

#include "device/device_worker.h"

#include <algorithm>
#include <atomic>
#include <pthread.h>
#include <stdexcept>
#include <system_error>
#include <thread>
#include <utility>

namespace qel {

namespace {

// Linux keeps at most this many bytes of a thread's name.
constexpr std::size_t kThreadNameBytes = 15;

// Tokens tell workers apart when one uuid is served twice in a row.
std::atomic<std::uint64_t> g_next_worker_token{1};

// Starts a detached thread named `name` (cut to what Linux keeps) running
// `body`. Nobody joins these threads: they end by themselves or with the
// process. A thread that cannot be created throws "<what>: <system error>".
template <typename F>
void spawn_detached(std::string_view what, std::string name, F body)
{
    name.resize(std::min(name.size(), kThreadNameBytes));
    try {
        std::thread thread([name = std::move(name), body = std::move(body)]() mutable {
            pthread_setname_np(pthread_self(), name.c_str());
            body();
        });
        thread.detach();
    } catch (const std::system_error& error) {
        throw std::runtime_error(std::string(what) + ": " + error.what());
    }
}

// What the event thread decides for one event, under the units lock.
struct Decision {
    bool forward = true;
    std::optional<EngineEvent> connected; // goes out directly ahead of the event
    std::optional<UnitEntry> removed;     // destroyed after the lock is released
};

Decision apply_event(UnitsMap& units, const EngineEvent& event)
{
    Decision decision;
    const std::string* uuid = event.uuid();
    const auto entry = units.find(uuid ? *uuid : std::string());

    // A worker whose entry was replaced may still send a few events before it
    // notices; they belong to a unit that is no longer there and must neither
    // change nor remove the entry that took its place, nor reach the UI once
    // that entry is gone too (a second Disconnected, a report of a unit the UI
    // no longer lists). A worker's entry only ever goes with its own
    // Disconnected, its last event, or by replacement; so a stamped event that
    // finds no entry, or another worker's, is always such a late one.
    if (event.worker != 0 && (entry == units.end() || entry->second.worker != event.worker)) {
        decision.forward = false;
        return decision;
    }

    auto announce = [&](UnitEntry& unit) {
        if (unit.announced) return;
        unit.announced = true;
        decision.connected = EngineEvent{EngineEvent::Connected{unit.uuid, unit.port}};
    };

    if (entry != units.end()) {
        UnitEntry& unit = entry->second;
        std::visit(
            [&](const auto& variant) {
                using T = std::decay_t<decltype(variant)>;
                if constexpr (std::is_same_v<T, EngineEvent::Disconnected>) {
                    decision.removed = std::move(unit);
                    units.erase(entry);
                } else if constexpr (std::is_same_v<T, EngineEvent::Settings>) {
                    announce(unit);
                    unit.settings = variant.settings;
                } else if constexpr (std::is_same_v<T, EngineEvent::Version>) {
                    if (announces_unit(variant.text)) announce(unit);
                    unit.version = variant.text;
                } else if constexpr (std::is_same_v<T, EngineEvent::WriteFinished>) {
                    unit.writePending = false;
                }
            },
            event.value);
    }

    // The forwarding test: nothing of a listed unit leaves the manager before
    // it has announced itself, not even its Disconnected.
    if (decision.removed) {
        decision.forward = decision.removed->announced;
    } else if (entry != units.end()) {
        decision.forward = entry->second.announced;
    }
    return decision;
}

// A unit whose command channel cannot be made cannot be served; the caller
// learns it like a thread that cannot be started.
std::pair<Sender<DeviceCommand>, Receiver<DeviceCommand>> open_command_channel()
{
    try {
        return make_command_channel();
    } catch (const std::system_error& error) {
        throw std::runtime_error(std::string("spawn device thread: ") + error.what());
    }
}

// Marks the unit's write as pending and hands the merged settings to its
// worker. Called under the units lock, right after prepare_write accepted.
void hand_over_write(UnitEntry& entry, Settings merged)
{
    entry.writePending = true;
    // A closed channel means the worker is stopping; its Disconnected will
    // remove the entry, flag and all.
    static_cast<void>(entry.commands.send(DeviceCommand{DeviceCommand::Write{std::move(merged)}}));
}

} // namespace

Manager::Manager(EventSender events, std::shared_ptr<Locked<UnitsMap>> units,
                 std::shared_ptr<Locked<OpenProblemsMap>> open_problems)
    : m_events(std::move(events)), m_units(std::move(units)),
      m_open_problems(std::move(open_problems))
{
}

Manager::Started Manager::start(PortScan scan)
{
    auto [events_sender, events_receiver] = make_event_channel();
    auto [forward_sender, forward_receiver] = make_event_channel();
    Manager manager(std::move(events_sender), std::make_shared<Locked<UnitsMap>>(),
                    std::make_shared<Locked<OpenProblemsMap>>());

    // "qel-events" lives as long as some events sender or the forward
    // receiver does; it holds no events sender itself.
    spawn_detached("spawn event thread", "qel-events",
                   [events = std::move(events_receiver), forward = std::move(forward_sender),
                    units = manager.m_units]() mutable {
                       event_loop(std::move(events), std::move(forward), std::move(units));
                   });

    // "qel-scan" runs for the rest of the process.
    if (scan == PortScan::On) {
        spawn_detached("spawn scan thread", "qel-scan",
                       [scanner = manager] { scanner.scan_loop(); });
    }
    return Started{std::move(manager), std::move(forward_receiver)};
}

void Manager::spawn_worker(std::string uuid, std::string port_name,
                           std::unique_ptr<Port> port) const
{
    auto [command_sender, command_receiver] = open_command_channel();
    const std::uint64_t token = g_next_worker_token.fetch_add(1);

    UnitEntry entry;
    entry.commands = std::move(command_sender);
    entry.uuid = uuid;
    entry.port = std::move(port_name);
    entry.worker = token;

    std::optional<UnitEntry> replaced;
    m_units->with_locked([&](UnitsMap& units) {
        auto [slot, inserted] = units.try_emplace(uuid);
        if (!inserted) {
            // The user already sees this uuid: the new worker carries on its
            // announcement, so that the replaced worker's late Disconnected
            // (which is dropped) does not leave a unit nobody removes.
            entry.announced = slot->second.announced;
            replaced = std::move(slot->second);
        }
        slot->second = std::move(entry);
    });
    // Dropping the old entry closes its command channel; its worker stops.
    replaced.reset();

    // The worker thread ends when the worker stops (see device_worker.h).
    std::string name = "qel-" + uuid;
    spawn_detached("spawn device thread", std::move(name),
                   [uuid = std::move(uuid), port = std::move(port), events = m_events,
                    commands = std::move(command_receiver), token]() mutable {
                       device_worker(std::move(uuid), std::move(port), std::move(events),
                                     std::move(commands), WorkerOptions{.token = token});
                   });
}

void Manager::event_loop(EventReceiver events, EventSender forward,
                         std::shared_ptr<Locked<UnitsMap>> units)
{
    // Once the forwarder has gone, nobody is left to tell, but the units map
    // must still follow the units: a unit unplugged later would otherwise
    // stay listed, take writes that are never confirmed, and never be
    // reopened by the port scan when it comes back.
    bool forwarding = true;
    auto pass_on = [&](EngineEvent event) {
        if (forwarding && !forward.send(std::move(event))) {
            forwarding = false;
            forward = EventSender();
        }
    };
    for (;;) {
        auto event = events.recv();
        if (!event) return; // every sender is gone

        Decision decision =
            units->with_locked([&](UnitsMap& map) { return apply_event(map, *event); });
        // The removed entry's command sender is dropped here, outside the lock.
        decision.removed.reset();
        if (!decision.forward) continue;

        if (decision.connected) pass_on(std::move(*decision.connected));
        pass_on(std::move(*event));
    }
}

std::vector<UnitSnapshot> Manager::snapshot() const
{
    std::vector<UnitSnapshot> units = m_units->with_locked([](const UnitsMap& map) {
        std::vector<UnitSnapshot> copies;
        for (const auto& [uuid, entry] : map) {
            if (entry.announced) {
                copies.push_back(
                    UnitSnapshot{entry.uuid, entry.port, entry.settings, entry.version});
            }
        }
        return copies;
    });
    // std::string compares its bytes as unsigned values, so a prefix comes
    // first and upper case before lower case.
    std::sort(units.begin(), units.end(),
              [](const UnitSnapshot& a, const UnitSnapshot& b) { return a.uuid < b.uuid; });
    return units;
}

std::expected<Settings, WriteError> Manager::prepare_write(const UnitsMap& units,
                                                           const std::string& uuid, Settings given,
                                                           bool keepName, bool keepCharge)
{
    const auto entry = units.find(uuid);
    if (entry == units.end()) return std::unexpected(WriteError::not_connected(uuid));
    if (entry->second.writePending) return std::unexpected(WriteError::still_confirming(uuid));
    if (!entry->second.settings) return std::unexpected(WriteError::no_settings(uuid));

    const Settings& unit = *entry->second.settings;
    Settings merged = merge_for_write(std::move(given), unit, keepName, keepCharge);
    auto problems = merged.validate(unit);
    if (!problems.empty()) return std::unexpected(WriteError::invalid(uuid, std::move(problems)));
    return merged;
}

std::expected<void, WriteError> Manager::write(const std::string& uuid, Settings settings,
                                               bool keepName, bool keepCharge) const
{
    return m_units->with_locked([&](UnitsMap& units) -> std::expected<void, WriteError> {
        auto merged = prepare_write(units, uuid, std::move(settings), keepName, keepCharge);
        if (!merged) return std::unexpected(std::move(merged.error()));
        hand_over_write(units.at(uuid), std::move(*merged));
        return {};
    });
}

std::expected<std::vector<std::string>, std::vector<WriteError>>
Manager::request_write_all(const Settings& settings, bool keepCharge) const
{
    using Result = std::expected<std::vector<std::string>, std::vector<WriteError>>;
    return m_units->with_locked([&](UnitsMap& units) -> Result {
        std::vector<UnitEntry*> entries;
        for (auto& [uuid, entry] : units)
            entries.push_back(&entry);
        std::sort(entries.begin(), entries.end(),
                  [](const UnitEntry* a, const UnitEntry* b) { return a->uuid < b->uuid; });

        std::vector<std::pair<UnitEntry*, Settings>> plan;
        std::vector<WriteError> refusals;
        for (UnitEntry* entry : entries) {
            auto merged = prepare_write(units, entry->uuid, settings, true, keepCharge);
            if (merged) {
                plan.emplace_back(entry, std::move(*merged));
            } else {
                refusals.push_back(std::move(merged.error()));
            }
        }
        if (!refusals.empty()) return std::unexpected(std::move(refusals));

        std::vector<std::string> written;
        for (auto& [entry, merged] : plan) {
            hand_over_write(*entry, std::move(merged));
            written.push_back(entry->uuid);
        }
        return written;
    });
}

void Manager::refresh(const std::string& uuid) const
{
    m_units->with_locked([&](UnitsMap& units) {
        const auto entry = units.find(uuid);
        if (entry == units.end()) return;
        static_cast<void>(entry->second.commands.send(DeviceCommand{DeviceCommand::Refresh{}}));
    });
}

} // namespace qel
