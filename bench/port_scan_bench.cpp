// The port scan on a faked udev tree: the cost of one pass over the ports the
// computer lists, and how long a unit takes from being plugged in to its
// Connected event. Needs umockdev's preload library; the program restarts
// itself with it when started without.
#include "manager/port_scan.h"
#include "serial_fake_unit.h"

#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <umockdev.h>
#include <unistd.h>

namespace qel {
namespace {

using namespace std::chrono_literals;

const std::string kUnitSerial = "E6614C311B7A8B2A";

// A USB tty of some other maker's adapter, as a computer lists several.
std::string other_tty_record(int index)
{
    const std::string name = "ttyUSB" + std::to_string(index);
    const std::string interface =
        "/devices/other" + std::to_string(index) + "/" + name + "-usb/" + name + ":1.0";
    return "P: " + interface + "\nE: SUBSYSTEM=usb\nE: DEVTYPE=usb_interface\n\n" +
           "P: " + interface + "/tty/" + name + "\nE: SUBSYSTEM=tty\nE: DEVNAME=/dev/" + name +
           "\nE: ID_BUS=usb\nE: ID_VENDOR_ID=1a86\nE: ID_MODEL_ID=7523\n"
           "E: ID_SERIAL_SHORT=" +
           std::to_string(1000 + index) +
           "\nE: ID_VENDOR_ENC=Other\\x20Maker\nE: ID_MODEL_ENC=USB\\x20Serial\n\n";
}

// The unit's interface and tty; the tty's node is the fake unit's terminal.
std::string unit_record(const std::string& name, const std::string& port)
{
    const std::string interface = "/devices/" + name + "/" + name + "-usb/" + name + ":1.0";
    return "P: " + interface + "\nE: SUBSYSTEM=usb\nE: DEVTYPE=usb_interface\n\n" +
           "P: " + interface + "/tty/" + name + "\nE: SUBSYSTEM=tty\nE: DEVNAME=" + port +
           "\nE: ID_BUS=usb\nE: ID_VENDOR_ID=2e8a\nE: ID_MODEL_ID=000a\nE: ID_SERIAL_SHORT=" +
           kUnitSerial + "\nE: ID_VENDOR_ENC=Quorel\nE: ID_MODEL_ENC=QEL\n\n";
}

bool add(UMockdevTestbed* testbed, const std::string& record)
{
    GError* error = nullptr;
    const bool added = umockdev_testbed_add_from_string(testbed, record.c_str(), &error);
    if (error != nullptr) g_error_free(error);
    return added;
}

template <typename Variant>
bool wait_for(EventReceiver& forward, std::chrono::milliseconds limit)
{
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
        const auto left = deadline - std::chrono::steady_clock::now();
        if (left <= 0ms) return false;
        auto event = forward.recv_for(left);
        if (!event) return false;
        if (std::holds_alternative<Variant>(event->value)) return true;
    }
}

// Plugs a fresh fake unit into the tree, lets `pass` find it (a pass at once,
// or the scan thread in its own time) and records the time to its Connected
// event; then unplugs it and waits for its Disconnected. False when the unit
// did not come and go.
template <typename Pass>
bool plug_until_connected(benchmark::State& state, UMockdevTestbed* testbed, EventReceiver& forward,
                          const std::string& name, Pass pass)
{
    test_pty::FakeUnit unit(1);
    const auto start = std::chrono::steady_clock::now();
    add(testbed, unit_record(name, unit.port()));
    pass();
    const bool connected = wait_for<EngineEvent::Connected>(forward, 5s);
    state.SetIterationTime(
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    umockdev_testbed_remove_device(
        testbed, ("/sys/devices/" + name + "/" + name + "-usb/" + name + ":1.0").c_str());
    unit.unplug();
    return connected && wait_for<EngineEvent::Disconnected>(forward, 5s);
}

// One pass over `ports` listed ttys of which none is a unit: the listing
// through libudev and the identity test, nothing opened, nothing sent.
void BM_ScanPassWithoutUnits(benchmark::State& state)
{
    UMockdevTestbed* testbed = umockdev_testbed_new();
    for (int index = 0; index < state.range(0); ++index) {
        if (!add(testbed, other_tty_record(index))) {
            state.SkipWithError("could not build the faked tree");
            break;
        }
    }
    auto [manager, forward] = Manager::start(PortScan::Off);
    const PortScanAccess access = system_port_scan_access();
    for (auto _ : state) {
        run_scan_pass(manager, access);
    }
    g_object_unref(testbed);
}
BENCHMARK(BM_ScanPassWithoutUnits)->Arg(0)->Arg(50)->Unit(benchmark::kMicrosecond);

// From plugging a unit in to its Connected event when a pass runs at once:
// the open, the worker's first poll and the unit's answer.
void BM_PassToConnected(benchmark::State& state)
{
    UMockdevTestbed* testbed = umockdev_testbed_new();
    auto [manager, forward] = Manager::start(PortScan::Off);
    const PortScanAccess access = system_port_scan_access();
    int plugged = 0;
    for (auto _ : state) {
        const std::string name = "unit" + std::to_string(plugged++);
        if (!plug_until_connected(state, testbed, forward, name,
                                  [&] { run_scan_pass(manager, access); })) {
            state.SkipWithError("the unit did not come and go");
            break;
        }
    }
    g_object_unref(testbed);
}
BENCHMARK(BM_PassToConnected)->UseManualTime()->Iterations(20)->Unit(benchmark::kMillisecond);

// From plugging a unit in to its Connected event with the scan thread, which
// passes once a second: on average half a second more than a pass at once.
void BM_PlugToConnected(benchmark::State& state)
{
    UMockdevTestbed* testbed = umockdev_testbed_new();
    auto [manager, forward] = Manager::start(PortScan::On);
    int plugged = 0;
    for (auto _ : state) {
        const std::string name = "plugged" + std::to_string(plugged++);
        if (!plug_until_connected(state, testbed, forward, name, [] {})) {
            state.SkipWithError("the unit did not come and go");
            break;
        }
        // Plug the next one in at another moment of the scan's second.
        std::this_thread::sleep_for(std::chrono::milliseconds(137 * plugged % 1000));
    }
    // The scan thread cannot be stopped; with the tree gone it finds nothing.
    g_object_unref(testbed);
}
BENCHMARK(BM_PlugToConnected)->UseManualTime()->Iterations(10)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace qel

int main(int argc, char** argv)
{
    // The faked tree is only seen through umockdev's preload library, which
    // must be in place when the program starts.
    const char* preload = std::getenv("LD_PRELOAD");
    if (preload == nullptr || std::strstr(preload, "umockdev") == nullptr) {
        std::string with_umockdev = "libumockdev-preload.so.0";
        if (preload != nullptr && *preload != '\0') with_umockdev += std::string(":") + preload;
        ::setenv("LD_PRELOAD", with_umockdev.c_str(), 1);
        ::execv("/proc/self/exe", argv);
        return 1; // the preload library is not installed
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
