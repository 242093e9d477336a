// Flushing a serial port whose device stops taking data. A USB serial adapter
// whose unit hangs keeps the bytes written to it in its output queue for
// good; no real device like that can be had in a test, and a pseudo-terminal
// keeps no output queue at all (TIOCOUTQ is always 0, tcdrain returns at
// once). So this program plays the adapter around a real pseudo-terminal: it
// provides its own tcdrain and ioctl, which the engine's serial code links to
// in this program, and which behave like the stalled adapter for the one
// device the test marks (a queue that never empties, a drain that never ends)
// and pass everything else on to the C library.
#include "manager/manager.h"
#include "manager_fakes.h"
#include "serial/serial_port.h"
#include "serial_test_pty.h"

#include <atomic>
#include <condition_variable>
#include <cstdarg>
#include <dlfcn.h>
#include <future>
#include <gtest/gtest.h>
#include <mutex>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <thread>

namespace qel::stalled_adapter {

using Clock = std::chrono::steady_clock;

// The device the adapter stands for (0: none), and how its output queue
// behaves: it holds kQueued bytes, minus one for every `drain_step` since
// `draining_since` (a step of zero: never shrinks).
std::atomic<dev_t> g_device{0};
constexpr int kQueued = 5;
std::atomic<Clock::rep> g_draining_since{0};
std::atomic<Clock::rep> g_drain_step{0};

// A drain of the stalled device blocks until its queue is empty or the test
// lets go of it.
std::mutex g_mutex;
std::condition_variable g_released_changed;
bool g_released = false;

bool is_stalled(int fd)
{
    struct stat info {};
    return g_device.load() != 0 && ::fstat(fd, &info) == 0 && S_ISCHR(info.st_mode) &&
           info.st_rdev == g_device.load();
}

int queued_now()
{
    const Clock::duration step(g_drain_step.load());
    if (step == Clock::duration::zero()) return kQueued;
    const Clock::duration passed =
        Clock::now().time_since_epoch() - Clock::duration(g_draining_since.load());
    return std::max(0, kQueued - static_cast<int>(passed / step));
}

// Marks the terminal at `path` as the stalled adapter, whose queue shrinks
// by a byte every `step` (never, for zero).
void stall(const std::string& path, Clock::duration step = Clock::duration::zero())
{
    struct stat info {};
    ASSERT_EQ(::stat(path.c_str(), &info), 0);
    g_draining_since = Clock::now().time_since_epoch().count();
    g_drain_step = step.count();
    {
        std::lock_guard lock(g_mutex);
        g_released = false;
    }
    g_device = info.st_rdev;
}

// Ends the stall: a drain still waiting returns, so that no thread of the
// test stays blocked in it.
void release()
{
    g_device = 0;
    std::lock_guard lock(g_mutex);
    g_released = true;
    g_released_changed.notify_all();
}

} // namespace qel::stalled_adapter

extern "C" int tcdrain(int fd)
{
    using namespace qel::stalled_adapter;
    if (is_stalled(fd)) {
        // Until the queue is empty, which a stalled queue never is.
        std::unique_lock lock(g_mutex);
        while (!g_released && queued_now() > 0)
            g_released_changed.wait_for(lock, std::chrono::milliseconds(1));
        return 0;
    }
    static const auto real = reinterpret_cast<int (*)(int)>(::dlsym(RTLD_NEXT, "tcdrain"));
    return real(fd);
}

extern "C" int ioctl(int fd, unsigned long request, ...) __THROW
{
    using namespace qel::stalled_adapter;
    va_list arguments;
    va_start(arguments, request);
    void* argument = va_arg(arguments, void*);
    va_end(arguments);
    if (request == TIOCOUTQ && is_stalled(fd)) {
        *static_cast<int*>(argument) = queued_now();
        return 0;
    }
    static const auto real =
        reinterpret_cast<int (*)(int, unsigned long, void*)>(::dlsym(RTLD_NEXT, "ioctl"));
    return real(fd, request, argument);
}

namespace qel {
namespace {

using namespace std::chrono_literals;
using test_pty::PseudoTerminal;

struct StalledAdapter : ::testing::Test {
    void TearDown() override { stalled_adapter::release(); }

    // Flushes on a thread of its own, so that a flush that waits for ever
    // fails the test instead of hanging it: after the deadline the stall is
    // released, which lets the flush return.
    std::optional<std::expected<void, IoError>> flush_within(Port& port, std::chrono::seconds limit)
    {
        std::promise<std::expected<void, IoError>> done;
        auto result = done.get_future();
        std::thread flusher([&] { done.set_value(port.flush()); });
        const bool in_time = result.wait_for(limit) == std::future_status::ready;
        stalled_adapter::release();
        flusher.join();
        if (!in_time) return std::nullopt;
        return result.get();
    }

    PseudoTerminal pty;
};

TEST_F(StalledAdapter, AQueueThatNeverEmptiesFailsTheFlushAsATimeOut)
{
    auto opened = SerialPort::open(pty.slave_path());
    ASSERT_TRUE(opened) << opened.error().text();
    stalled_adapter::stall(pty.slave_path());

    const std::array<std::uint8_t, 5> chunk{0xAA, 0x2E, 0x04, 0x00, 0x00};
    ASSERT_TRUE((*opened)->write_all(chunk));
    const auto flushed = flush_within(**opened, 10s);
    ASSERT_TRUE(flushed) << "the flush waits for a device that takes nothing";
    ASSERT_FALSE(*flushed);
    EXPECT_EQ(flushed->error(), (IoError{IoErrorKind::TimedOut, "Operation timed out"}));
}

TEST_F(StalledAdapter, AQueueThatKeepsShrinkingIsWaitedForPastTheStallLimit)
{
    auto opened = SerialPort::open(pty.slave_path());
    ASSERT_TRUE(opened) << opened.error().text();
    // Five bytes, one every 3/4 of the stall limit: slower in all than the
    // limit, but never stalled.
    stalled_adapter::stall(pty.slave_path(), kDrainStallLimit * 3 / 4);
    const auto flushed = flush_within(**opened, 10s);
    ASSERT_TRUE(flushed);
    EXPECT_TRUE(*flushed);
}

TEST_F(StalledAdapter, AUnitThatStopsTakingDataIsDisconnectedAndLeavesTheMap)
{
    auto opened = SerialPort::open(pty.slave_path());
    ASSERT_TRUE(opened) << opened.error().text();
    stalled_adapter::stall(pty.slave_path());
    auto [manager, forward] = Manager::start(PortScan::Off);
    manager.spawn_worker("STALLED", pty.slave_path(), std::move(*opened));

    // The first poll's flush gives up; an unannounced unit's Disconnected is
    // not forwarded, so the map tells that the worker stopped.
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    bool gone = false;
    while (!gone && std::chrono::steady_clock::now() < deadline) {
        gone = manager.units().with_locked(
            [](const UnitsMap& units) { return !units.contains("STALLED"); });
        if (!gone) std::this_thread::sleep_for(10ms);
    }
    EXPECT_TRUE(gone) << "the worker is still waiting for the device to take its bytes";
}

} // namespace
} // namespace qel
