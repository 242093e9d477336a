// The port scan's two trace lines. The trace is settled once per process from
// QEL_TRACE, so this program switches it on before anything else runs.
#include "manager/port_scan.h"
#include "serial/unit_identity.h"
#include "serial_test_pty.h"

#include <chrono>
#include <cstdlib>
#include <gtest/gtest.h>
#include <string>
#include <thread>

namespace qel {
namespace {

using namespace std::chrono_literals;

const bool kTraceOn = [] { return ::setenv("QEL_TRACE", "1", 1) == 0; }();

ListedPort unit_port(std::string path, std::string serial, std::string manufacturer)
{
    return ListedPort{.path = std::move(path),
                      .kind = PortKind::Usb,
                      .vendor_id = kUnitVendorId,
                      .product_id = kUnitProductId,
                      .serial_number = std::move(serial),
                      .manufacturer = std::move(manufacturer),
                      .product = "qel"};
}

bool has_line(const std::string& trace, const std::string& message)
{
    // Every line is "qel", a time stamp, a blank and the message.
    return trace.find(" " + message + "\n") != std::string::npos;
}

TEST(PortScanTrace, TracesEachOpenAndEachFailure)
{
    ASSERT_TRUE(kTraceOn);
    auto [manager, forward] = Manager::start(PortScan::Off);
    test_pty::PseudoTerminal unit;
    PortScanAccess access = system_port_scan_access();
    access.list = [&]() -> std::expected<std::vector<ListedPort>, ListingError> {
        return std::vector{unit_port(unit.slave_path(), "SN-1", "QUOREL"),
                           unit_port("/dev/qel-missing", "SN-2", "quorel")};
    };

    ::testing::internal::CaptureStderr();
    run_scan_pass(manager, access);
    const std::string trace = ::testing::internal::GetCapturedStderr();

    EXPECT_TRUE(
        has_line(trace, "SN-1 opened " + unit.slave_path() + " (Some(\"QUOREL\") Some(\"qel\"))"))
        << trace;
    EXPECT_TRUE(has_line(trace, "SN-2 could not open /dev/qel-missing: No such file or directory"))
        << trace;

    // The worker stops once its unit is gone, before the program ends.
    unit.close_master();
    const auto deadline = std::chrono::steady_clock::now() + 5s;
    while (std::chrono::steady_clock::now() < deadline &&
           !manager.units().with_locked([](const UnitsMap& units) { return units.empty(); })) {
        std::this_thread::sleep_for(10ms);
    }
}

} // namespace
} // namespace qel
