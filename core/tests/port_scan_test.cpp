// The scan pass on a running manager, with the listing injected and the ports
// opened for real on pseudo-terminals (or refused by a stand-in opener where
// a test needs a particular error). Events are read where the UI reads them,
// on the manager's forward channel.
#include "manager/port_scan.h"
#include "serial/serial_port.h"
#include "serial/unit_identity.h"
#include "serial_test_pty.h"
#include "sim/sim_port.h"

#include <atomic>
#include <chrono>
#include <gtest/gtest.h>
#include <map>
#include <string>
#include <sys/file.h>
#include <thread>
#include <vector>

namespace qel {
namespace {

using namespace std::chrono_literals;
using test_pty::OtherHolder;
using test_pty::PseudoTerminal;
using NoLines = std::vector<std::string>;
using Events = std::vector<std::vector<std::string>>; // the lines of each OpenProblems

ListedPort unit_port(std::string path, std::optional<std::string> serial)
{
    return ListedPort{.path = std::move(path),
                      .kind = PortKind::Usb,
                      .vendor_id = kUnitVendorId,
                      .product_id = kUnitProductId,
                      .serial_number = std::move(serial),
                      .manufacturer = "Quorel",
                      .product = "QEL"};
}

// A port that never answers; stands in for a unit the map already holds.
// Unplugging it ends the stream, which stops its worker.
class SilentPort final : public Port {
public:
    explicit SilentPort(std::shared_ptr<UnplugFlag> unplugged) : m_unplugged(std::move(unplugged))
    {
    }
    ReadResult read(std::span<std::uint8_t>) override
    {
        if (m_unplugged->unplugged()) return ReadResult::received(0);
        return ReadResult::timed_out();
    }
    ReadReadiness readiness() const override { return ReadReadiness{m_unplugged->descriptor()}; }
    std::expected<void, IoError> write_all(std::span<const std::uint8_t>) override { return {}; }
    std::expected<void, IoError> flush() override { return {}; }
    void close() override {}

private:
    std::shared_ptr<UnplugFlag> m_unplugged;
};

class PortScanPass : public ::testing::Test {
protected:
    PortScanPass() : m_started(Manager::start(PortScan::Off))
    {
        m_access.list = [this]() -> std::expected<std::vector<ListedPort>, ListingError> {
            if (m_listing_fails) return std::unexpected(ListingError::ScanFailed);
            return m_listing;
        };
        // Ports in m_refusals fail with their text; the others open for real.
        m_access.open =
            [this](const std::string& path) -> std::expected<std::unique_ptr<Port>, std::string> {
            m_opened_paths.push_back(path);
            if (auto refusal = m_refusals.find(path); refusal != m_refusals.end()) {
                return std::unexpected(refusal->second);
            }
            return system_port_scan_access().open(path);
        };
    }

    // Every worker a test started stops (its unit's pseudo-terminal is gone
    // by now) and leaves the map before the next test: a worker still
    // running at exit would outlive the objects it uses.
    void TearDown() override
    {
        m_silent_unplugged->unplug();
        const auto deadline = std::chrono::steady_clock::now() + 5s;
        while (
            std::chrono::steady_clock::now() < deadline &&
            !manager().units().with_locked([](const UnitsMap& units) { return units.empty(); })) {
            std::this_thread::sleep_for(10ms);
        }
    }

    const Manager& manager() const { return m_started.manager; }
    void pass() { run_scan_pass(manager(), m_access); }

    // The OpenProblems events that reached the forward channel within the
    // wait; other events are passed over.
    Events problem_events(std::chrono::milliseconds wait = 200ms)
    {
        Events events;
        const auto deadline = std::chrono::steady_clock::now() + wait;
        for (;;) {
            const auto left = deadline - std::chrono::steady_clock::now();
            if (left <= 0ms) break;
            auto event = m_started.forward.recv_for(left);
            if (!event) break;
            if (auto* problems = std::get_if<EngineEvent::OpenProblems>(&event->value)) {
                events.push_back(problems->problems);
            }
        }
        return events;
    }

    bool holds(const std::string& uuid) const
    {
        return manager().units().with_locked(
            [&](const UnitsMap& units) { return units.contains(uuid); });
    }

    Manager::Started m_started;
    PortScanAccess m_access;
    std::vector<ListedPort> m_listing;
    bool m_listing_fails = false;
    std::map<std::string, std::string> m_refusals;
    std::vector<std::string> m_opened_paths;
    std::shared_ptr<UnplugFlag> m_silent_unplugged = std::make_shared<UnplugFlag>();
};

TEST_F(PortScanPass, StartWithoutFailuresSendsNoProblems)
{
    pass();
    PseudoTerminal unit;
    m_listing = {unit_port(unit.slave_path(), "QEL-0001")};
    pass();
    pass();

    EXPECT_TRUE(holds("QEL-0001"));
    EXPECT_EQ(m_opened_paths, std::vector<std::string>{unit.slave_path()});
    EXPECT_TRUE(problem_events().empty());
}

TEST_F(PortScanPass, ReportsEachChangeOfTheFailuresOnce)
{
    m_listing = {unit_port("/dev/ttyACM2", "A"), unit_port("/dev/ttyACM10", "B")};
    m_refusals = {{"/dev/ttyACM2", "Permission denied"},
                  {"/dev/ttyACM10", "Device or resource busy"}};
    pass();
    pass(); // the same failures again: nothing new to say
    // The line of ttyACM10 comes first: lines sort by bytes, not by number.
    const std::vector<std::string> both{"/dev/ttyACM10: Device or resource busy",
                                        "/dev/ttyACM2: Permission denied"};
    EXPECT_EQ(problem_events(), Events{both});

    m_refusals["/dev/ttyACM2"] = "I/O error";
    pass();
    EXPECT_EQ(problem_events(),
              (Events{{"/dev/ttyACM10: Device or resource busy", "/dev/ttyACM2: I/O error"}}));

    // A listing that fails changes nothing; the next pass compares against
    // what was reported before it.
    m_listing_fails = true;
    pass();
    m_listing_fails = false;
    pass();
    EXPECT_TRUE(problem_events().empty());

    // ttyACM10 goes away: only the other line is left.
    m_listing = {unit_port("/dev/ttyACM2", "A")};
    pass();
    EXPECT_EQ(problem_events(), (Events{{"/dev/ttyACM2: I/O error"}}));

    m_listing.clear();
    pass();
    EXPECT_EQ(problem_events(), Events{NoLines{}});
}

TEST_F(PortScanPass, LockHeldByAnotherProgramIsReportedUntilItLetsGo)
{
    PseudoTerminal unit;
    OtherHolder other(unit.slave_path());
    ASSERT_EQ(::flock(other.fd(), LOCK_EX | LOCK_NB), 0);
    m_listing = {unit_port(unit.slave_path(), "QEL-0002")};

    pass();
    EXPECT_EQ(problem_events(),
              (Events{{unit.slave_path() + ": Unable to acquire exclusive lock on serial port"}}));
    EXPECT_FALSE(holds("QEL-0002"));

    other.let_go();
    pass();
    EXPECT_EQ(problem_events(), Events{NoLines{}});
    EXPECT_TRUE(holds("QEL-0002"));
}

TEST_F(PortScanPass, OpensOnlyRecognisedUnitsWithASerialNumberNotYetKnown)
{
    ListedPort other_product = unit_port("/dev/ttyACM3", "C");
    other_product.product = "QEL2";
    manager().spawn_worker("KNOWN", "simulator", std::make_unique<SilentPort>(m_silent_unplugged));
    m_listing = {
        other_product,
        unit_port("/dev/ttyACM4", std::nullopt), // no serial number
        unit_port("/dev/ttyACM5", "KNOWN"),      // held already, under another port
        unit_port("/dev/ttyACM6", "TWICE"),
        unit_port("/dev/ttyACM7", "TWICE"),
    };
    // Every open fails, so a port that was tried shows in the problems.
    for (const ListedPort& port : m_listing) {
        m_refusals[port.path] = "No such file or directory";
    }
    pass();

    // A failed open leaves the uuid unknown, so the second port with the
    // same serial number is tried too; once one opens, the other is skipped.
    EXPECT_EQ(m_opened_paths, (std::vector<std::string>{"/dev/ttyACM6", "/dev/ttyACM7"}));
    EXPECT_EQ(problem_events(), (Events{{"/dev/ttyACM6: No such file or directory",
                                         "/dev/ttyACM7: No such file or directory"}}));

    PseudoTerminal unit;
    m_listing = {unit_port(unit.slave_path(), "TWICE"), unit_port("/dev/ttyACM7", "TWICE")};
    m_opened_paths.clear();
    pass();
    EXPECT_EQ(m_opened_paths, std::vector<std::string>{unit.slave_path()});
}

TEST(DebugSome, EscapesQuotesBackslashesAndControlCharacters)
{
    const struct {
        std::string_view text;
        std::string_view expected;
    } cases[] = {
        {"Quorel", R"(Some("Quorel"))"},
        {"", R"(Some(""))"},
        {"say \"hi\"", R"(Some("say \"hi\""))"},
        {"a\\b", R"(Some("a\\b"))"},
        {"tab\there\r\n", R"(Some("tab\there\r\n"))"},
        {std::string_view("nul\0", 4), R"(Some("nul\0"))"},
        {"esc\x1b del\x7f", R"(Some("esc\u{1b} del\u{7f}"))"},
        {"c1\xc2\x85", R"(Some("c1\u{85}"))"},
        {"caf\xc3\xa9 'x'", "Some(\"caf\xc3\xa9 'x'\")"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(debug_some(c.text), c.expected) << c.text;
    }
}

} // namespace
} // namespace qel
