// A unit played on a pseudo-terminal behind a real serial port: the worker
// polls through the terminal layer with its real clock, the played unit
// answers, and closing the terminal's master ends the worker. Real time; one
// poll round trip.
#include "frame/frame.h"
#include "manager/manager.h"
#include "manager_fakes.h"
#include "serial/serial_port.h"
#include "sim/sim_units.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <stdlib.h>
#include <unistd.h>

namespace qel {
namespace {

using namespace std::chrono_literals;

TEST(DevicePty, AUnitOnATerminalIsPolledAnnouncedAndGoneWhenItHangsUp)
{
    const int master = posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(master, 0);
    ASSERT_EQ(grantpt(master), 0);
    ASSERT_EQ(unlockpt(master), 0);
    const std::string slave = ptsname(master);

    auto opened = SerialPort::open(slave);
    ASSERT_TRUE(opened) << opened.error().text();
    auto [manager, forward] = Manager::start(PortScan::Off);
    manager.spawn_worker("PTY1", slave, std::move(*opened));

    // Play the unit: wait for the settings request, then answer it.
    FrameDecoder decoder;
    std::vector<Frame> frames;
    const auto deadline = std::chrono::steady_clock::now() + 5s;
    while (frames.empty() && std::chrono::steady_clock::now() < deadline) {
        pollfd ready{master, POLLIN, 0};
        if (poll(&ready, 1, 100) <= 0) continue;
        std::array<std::uint8_t, 64> buffer{};
        const ssize_t count = ::read(master, buffer.data(), buffer.size());
        ASSERT_GT(count, 0);
        frames = decoder.decode(std::span(buffer).first(static_cast<std::size_t>(count)));
    }
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(frames[0].payload, std::vector<std::uint8_t>(kSettingsRequestPayload.begin(),
                                                           kSettingsRequestPayload.end()));

    const Settings settings = sim_unit_settings(5, 215000, 217000, 4);
    auto reply = Frame::encode(kCommandSettings, 0, 0xFF, settings.encode());
    ASSERT_EQ(::write(master, reply.data(), reply.size()), static_cast<ssize_t>(reply.size()));

    auto connected = testing::next_event(forward);
    ASSERT_TRUE(connected);
    EXPECT_EQ(connected->value, EngineEvent::Variant(EngineEvent::Connected{"PTY1", slave}));
    auto reported = testing::next_event(forward);
    ASSERT_TRUE(reported);
    EXPECT_EQ(reported->value, EngineEvent::Variant(EngineEvent::Settings{"PTY1", settings}));

    // Hanging up ends the stream or fails the read; either way the unit goes.
    ::close(master);
    auto gone = testing::next_event(forward);
    ASSERT_TRUE(gone);
    ASSERT_TRUE(std::holds_alternative<EngineEvent::Disconnected>(gone->value));
    EXPECT_TRUE(manager.snapshot().empty());
}

} // namespace
} // namespace qel
