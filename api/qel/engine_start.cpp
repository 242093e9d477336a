// The engine's one start-up and the globals it fills. start runs on a bridge
// pool worker; the getters run on any thread. Unit calls and the event stream
// are elsewhere (unit_calls.cpp, event_stream.cpp).
#include "qel/engine_start.h"

#include "manager/locked.h"
#include "qel/calls.h"
#include "sim/sim_units.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <stdexcept>
#include <string>
#include <utility>

namespace qel::api {

namespace {

struct SimulatedUnit {
    std::string_view name;
    std::uint32_t serial;
    std::uint32_t lowest; // kHz
    std::uint32_t highest;
    std::uint32_t channels;
};

// The units a simulated engine starts with, added in this order.
constexpr std::array<SimulatedUnit, 2> kSimulatedUnits{{
    {"SIM0001", 1001, 215000, 217000, 10},
    {"SIM0002", 1002, 192000, 216975, 8},
}};

struct EngineGlobals {
    // The run-once guard: admits one start-up at a time. A start-up that
    // throws leaves `manager` empty, so the next start runs it again.
    // (std::call_once is not used: with this compiler an exception thrown out
    // of it can leave later callers waiting for ever.)
    std::mutex start_guard;
    // MANAGER: set once, as the start-up's last step, and never cleared. The
    // release store publishes the manager to every thread that sees it set.
    std::atomic<const Manager*> manager{nullptr};
    // EVENT_RECEIVER: the forward channel's receiving end until event_stream
    // takes it.
    Locked<std::optional<EventReceiver>> event_receiver;
    // SIMULATING: written once during the start-up.
    std::atomic<bool> simulating{false};
};

// Made on first use and never destroyed: detached engine threads keep using
// the manager while the process exits, so no static destructor may take it
// away from under them.
EngineGlobals& globals()
{
    static EngineGlobals* const instance = new EngineGlobals;
    return *instance;
}

} // namespace

void start_once(bool simulate)
{
    EngineGlobals& g = globals();
    Manager::Started started = Manager::start(simulate ? PortScan::Off : PortScan::On);
    g.simulating.store(simulate, std::memory_order_release);

    if (simulate) {
        for (const SimulatedUnit& unit : kSimulatedUnits) {
            auto added = add_sim_unit(started.manager, std::string(unit.name), unit.serial,
                                      unit.lowest, unit.highest, unit.channels);
            if (!added) throw std::logic_error(added.error().message());
        }
    }

    // A receiver already parked (impossible with the guard held, but cheap to
    // handle) is dropped after the lock is released, never under it.
    std::optional<EventReceiver> previous =
        g.event_receiver.with_locked([&](std::optional<EventReceiver>& slot) {
            return std::exchange(slot, std::move(started.forward));
        });
    previous.reset();

    g.manager.store(new Manager(std::move(started.manager)), std::memory_order_release);
}

void start(bool simulate)
{
    EngineGlobals& g = globals();
    if (g.manager.load(std::memory_order_acquire) != nullptr) return;
    // A start that arrives while another is running waits here; it then finds
    // the manager set, or runs the start-up itself when the other one failed.
    std::lock_guard guard(g.start_guard);
    if (g.manager.load(std::memory_order_acquire) != nullptr) return;
    start_once(simulate);
}

const Manager& require_manager()
{
    const Manager* manager = globals().manager.load(std::memory_order_acquire);
    if (manager == nullptr) throw std::runtime_error(std::string(kNotStarted));
    return *manager;
}

bool simulating()
{
    return globals().simulating.load(std::memory_order_acquire);
}

std::optional<EventReceiver> take_event_receiver()
{
    return globals().event_receiver.with_locked(
        [](std::optional<EventReceiver>& slot) { return std::exchange(slot, std::nullopt); });
}

} // namespace qel::api
