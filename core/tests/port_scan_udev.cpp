// End to end: the engine's scan thread finds a faked unit in a faked udev
// tree, opens its port and serves it; the unit is unplugged and plugged in
// again. Runs under umockdev's preload library (see port_scan_udev.cmake).
// The unit's tty node is a real pseudo-terminal on whose master side a fake
// unit answers the settings request with a record and a banner line.
//
// The scan thread of a manager cannot be stopped, so the whole story runs on
// one manager in one test: a second manager would scan the same tree.
#include "manager/manager.h"
#include "serial_fake_unit.h"

#include <chrono>
#include <cstdlib>
#include <functional>
#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <thread>
#include <umockdev.h>

namespace qel {
namespace {

using namespace std::chrono_literals;
using test_pty::FakeUnit;

class ScanEndToEnd : public ::testing::Test {
protected:
    void SetUp() override
    {
        const char* preload = std::getenv("LD_PRELOAD");
        if (preload == nullptr || std::string(preload).find("umockdev") == std::string::npos) {
            GTEST_SKIP() << "needs umockdev's preload library: run under umockdev-wrapper";
        }
        m_testbed = umockdev_testbed_new();
    }
    void TearDown() override
    {
        if (m_testbed != nullptr) g_object_unref(m_testbed);
    }

    // Plugs a unit in: its USB interface and its tty, whose node is the fake
    // unit's port. Gives the interface's device path for unplugging.
    std::string plug(const std::string& name, const FakeUnit& unit, const std::string& serial)
    {
        const std::string interface = "/devices/" + name + "/" + name + "-usb/" + name + ":1.0";
        const std::string tty = interface + "/tty/" + name;
        const std::string record = "P: " + interface +
                                   "\nE: SUBSYSTEM=usb\nE: DEVTYPE=usb_interface\n\n" +
                                   "P: " + tty + "\nE: SUBSYSTEM=tty\nE: DEVNAME=" + unit.port() +
                                   "\nE: ID_BUS=usb\nE: ID_VENDOR_ID=2e8a\nE: ID_MODEL_ID=000a\n"
                                   "E: ID_SERIAL_SHORT=" +
                                   serial + "\nE: ID_VENDOR_ENC=Quorel\nE: ID_MODEL_ENC=QEL\n\n";
        GError* error = nullptr;
        EXPECT_TRUE(umockdev_testbed_add_from_string(m_testbed, record.c_str(), &error))
            << (error != nullptr ? error->message : "");
        return "/sys" + interface;
    }

    void unplug(const std::string& device)
    {
        umockdev_testbed_remove_device(m_testbed, device.c_str());
    }

    // Reads forwarded events until one satisfies `wanted`; nullopt when none
    // came within the time. Earlier events are kept in m_seen.
    std::optional<EngineEvent> wait_for(EventReceiver& forward,
                                        const std::function<bool(const EngineEvent&)>& wanted,
                                        std::chrono::milliseconds limit = 5s)
    {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        for (;;) {
            const auto left = deadline - std::chrono::steady_clock::now();
            if (left <= 0ms) return std::nullopt;
            auto event = forward.recv_for(left);
            if (!event) return std::nullopt;
            m_seen.push_back(*event);
            if (wanted(*event)) return *event;
        }
    }

    UMockdevTestbed* m_testbed = nullptr;
    std::vector<EngineEvent> m_seen;
};

template <typename Variant>
std::function<bool(const EngineEvent&)> is(const std::string& uuid)
{
    return [uuid](const EngineEvent& event) {
        const auto* value = std::get_if<Variant>(&event.value);
        return value != nullptr && value->uuid == uuid;
    };
}

TEST_F(ScanEndToEnd, PlugUnplugAndPlugAgain)
{
    const std::string uuid = "E6614C311B7A8B2A";
    auto [manager, forward] = Manager::start(PortScan::On);

    auto unit = std::make_unique<FakeUnit>(1);
    const std::string device = plug("usb1", *unit, uuid);

    auto connected = wait_for(forward, is<EngineEvent::Connected>(uuid));
    ASSERT_TRUE(connected) << "no Connected after plugging in";
    EXPECT_EQ(std::get<EngineEvent::Connected>(connected->value).port, unit->port());
    EXPECT_TRUE(wait_for(forward, is<EngineEvent::Settings>(uuid)));

    // The same unit on a second port while the first is served: the scan
    // knows the uuid and leaves the second port alone. Another unit plugged
    // in after it is the witness: the pass that opens the witness has passed
    // over the twin, and so has every pass before it.
    FakeUnit twin(2);
    const std::string twin_device = plug("usb2", twin, uuid);
    const std::string witness_uuid = "WITNESS";
    FakeUnit witness(3);
    const std::string witness_device = plug("usb4", witness, witness_uuid);
    ASSERT_TRUE(wait_for(forward, is<EngineEvent::Settings>(witness_uuid)));
    EXPECT_EQ(twin.bytes_received(), 0u);
    unplug(twin_device);
    unplug(witness_device);
    witness.unplug();
    EXPECT_TRUE(wait_for(forward, is<EngineEvent::Disconnected>(witness_uuid)));

    // Out of the tree first, so that no pass lists a port that has gone.
    unplug(device);
    unit->unplug();
    auto disconnected = wait_for(forward, is<EngineEvent::Disconnected>(uuid));
    ASSERT_TRUE(disconnected) << "no Disconnected after unplugging";
    EXPECT_EQ(std::get<EngineEvent::Disconnected>(disconnected->value).reason, "device closed");

    // Back again, on another port as after a real replug.
    auto again = std::make_unique<FakeUnit>(1);
    const std::string device_again = plug("usb3", *again, uuid);
    auto reconnected = wait_for(forward, is<EngineEvent::Connected>(uuid));
    ASSERT_TRUE(reconnected) << "no Connected after plugging in again";
    EXPECT_EQ(std::get<EngineEvent::Connected>(reconnected->value).port, again->port());

    for (const EngineEvent& event : m_seen) {
        EXPECT_FALSE(std::holds_alternative<EngineEvent::OpenProblems>(event.value))
            << "no port failed to open";
    }
    unplug(device_again);
    again->unplug();
    EXPECT_TRUE(wait_for(forward, is<EngineEvent::Disconnected>(uuid)));
}

} // namespace
} // namespace qel
