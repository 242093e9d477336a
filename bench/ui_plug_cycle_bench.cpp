// qel_app, the whole program with its port scan, while one unit is plugged in
// and unplugged again and again: does memory come back when a unit leaves?
//
// The unit is the serial tests' fake unit on a pseudo-terminal, listed on a
// faked udev tree (libumockdev) that this program makes and qel_app sees
// through umockdev's preload library. Every cycle plugs in a new terminal
// under a new device path with the same serial number, waits until the
// window says "Connected", takes the device out of the tree and hangs up
// the terminal, as pulling the cable does, and waits until the window says
// "Disconnected". A probe module loaded into qel_app (plug_probe.c) tells
// what the window shows and what its heap holds.
//
// Figures: the resident memory of qel_app and the bytes its heap has handed
// out and not had back, at cycle 0 and every hundred cycles, and their
// growth a cycle from cycle 100 to the last, by when memory should have
// found its level. A cycle takes about a second (the port scan looks once a
// second), so the number of cycles is QEL_PLUG_CYCLES, 200 by default;
// 1,000 gives the figure over the long run. A plain program; it restarts
// itself under the display-test runner.
#include "serial_fake_unit.h"
#include "under_display.h"

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <optional>
#include <poll.h>
#include <string>
#include <sys/wait.h>
#include <umockdev.h>
#include <unistd.h>
#include <vector>

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

const std::string kSerial = "C1C1E0000000BEEF";
constexpr int kProbeFd = 3;
constexpr int kAskFd = 4;
// Memory is read at cycle 0, every hundred cycles and at the last; the
// growth is reckoned from the first hundred on, once the caches of a unit's
// first coming and going have filled.
constexpr int kReadingEvery = 100;
constexpr int kLevelCycle = 100;
constexpr int kDefaultCycles = 200;
constexpr auto kCycleLimit = 10s;

int cycles_wanted()
{
    const char* text = std::getenv("QEL_PLUG_CYCLES");
    const int cycles = text != nullptr ? std::atoi(text) : kDefaultCycles;
    return cycles > kLevelCycle ? cycles : kDefaultCycles;
}

// Each cycle's device has a name of its own, as a unit plugged in again
// often gets.
std::string device_name(int cycle)
{
    return "plug" + std::to_string(cycle);
}

// The unit as the computer lists it: a USB interface and its tty, whose node
// is the fake unit's terminal. Gives the interface's device path.
std::string plug_in(UMockdevTestbed* testbed, int cycle, const std::string& port)
{
    const std::string name = device_name(cycle);
    const std::string interface = "/devices/" + name + "/" + name + "-usb/" + name + ":1.0";
    const std::string record =
        "P: " + interface + "\nE: SUBSYSTEM=usb\nE: DEVTYPE=usb_interface\n\n" + "P: " + interface +
        "/tty/tty" + name + "\nE: SUBSYSTEM=tty\nE: DEVNAME=" + port +
        "\nE: ID_BUS=usb\nE: ID_VENDOR_ID=2e8a\nE: ID_MODEL_ID=000a\nE: ID_SERIAL_SHORT=" +
        kSerial + "\nE: ID_VENDOR_ENC=Quorel\nE: ID_MODEL_ENC=QEL\n\n";
    GError* error = nullptr;
    if (!umockdev_testbed_add_from_string(testbed, record.c_str(), &error)) {
        std::fprintf(stderr, "ui_plug_cycle_bench: the faked device cannot be made: %s\n",
                     error != nullptr ? error->message : "");
        std::exit(1);
    }
    return "/sys" + interface;
}

// Takes the device out of the tree. umockdev leaves the tty's link in
// /sys/class/tty behind, which the kernel removes; a tree that kept a dead
// link for every cycle would make every later listing longer.
void take_out(UMockdevTestbed* testbed, const std::string& device, int cycle)
{
    umockdev_testbed_remove_device(testbed, device.c_str());
    const std::string link = std::string(umockdev_testbed_get_root_dir(testbed)) +
                             "/sys/class/tty/tty" + device_name(cycle);
    ::unlink(link.c_str());
}

// qel_app with the probe, its lines on `probe`, its questions on `ask`.
struct App {
    pid_t pid = -1;
    int probe = -1;
    int ask = -1;
    std::string pending; // what was read of the probe's lines beyond the last one taken
};

App start_app(const std::string& data_home)
{
    int lines[2];
    int questions[2];
    if (::pipe2(lines, O_CLOEXEC) != 0 || ::pipe2(questions, O_CLOEXEC) != 0) {
        std::perror("ui_plug_cycle_bench: pipe");
        std::exit(1);
    }
    const pid_t pid = ::fork();
    if (pid == 0) {
        if (::dup2(lines[1], kProbeFd) < 0 || ::dup2(questions[0], kAskFd) < 0) ::_exit(126);
        const int null = ::open("/dev/null", O_RDWR);
        ::dup2(null, STDIN_FILENO);
        ::dup2(null, STDOUT_FILENO);
        ::setenv("GTK_MODULES", QEL_PLUG_PROBE, 1);
        ::setenv("QEL_PLUG_PROBE_FD", std::to_string(kProbeFd).c_str(), 1);
        ::setenv("QEL_PLUG_PROBE_ASK_FD", std::to_string(kAskFd).c_str(), 1);
        ::setenv("LD_PRELOAD", "libumockdev-preload.so.0", 1);
        ::setenv("XDG_DATA_HOME", data_home.c_str(), 1);
        ::unsetenv("QEL_SIMULATE");
        ::execl(QEL_APP, QEL_APP, static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::close(lines[1]);
    ::close(questions[0]);
    return App{pid, lines[0], questions[1], {}};
}

// The probe's next line, or nothing when none came in time.
std::optional<std::string> next_line(App& app, Clock::time_point deadline)
{
    for (;;) {
        if (const auto end = app.pending.find('\n'); end != std::string::npos) {
            std::string line = app.pending.substr(0, end);
            app.pending.erase(0, end + 1);
            return line;
        }
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        pollfd ready{app.probe, POLLIN, 0};
        if (left <= 0ms || ::poll(&ready, 1, static_cast<int>(left.count())) <= 0)
            return std::nullopt;
        char buffer[256];
        const ssize_t got = ::read(app.probe, buffer, sizeof buffer);
        if (got <= 0) return std::nullopt;
        app.pending.append(buffer, static_cast<std::size_t>(got));
    }
}

// Waits until the window shows `text` as its connection.
bool wait_shown(App& app, const std::string& text)
{
    const auto deadline = Clock::now() + kCycleLimit;
    while (const auto line = next_line(app, deadline)) {
        if (*line == "shown " + text) return true;
    }
    return false;
}

// One cycle: a unit plugged in until the window shows it, then pulled out
// until the window says it has gone. Gives what went wrong, if anything.
std::optional<std::string> plug_cycle(App& app, UMockdevTestbed* testbed, int cycle)
{
    qel::test_pty::FakeUnit unit(7);
    const std::string device = plug_in(testbed, cycle, unit.port());
    if (!wait_shown(app, "Connected")) return "the unit was not shown";
    take_out(testbed, device, cycle);
    unit.unplug();
    if (!wait_shown(app, "Disconnected")) return "the unit did not go";
    return std::nullopt;
}

struct Memory {
    double resident_kb = 0;
    double heap_in_use_kb = 0;
};

Memory measure(App& app)
{
    Memory memory;
    std::ifstream statm("/proc/" + std::to_string(app.pid) + "/statm");
    long pages = 0;
    long resident = 0;
    statm >> pages >> resident;
    memory.resident_kb =
        static_cast<double>(resident) * static_cast<double>(::sysconf(_SC_PAGESIZE)) / 1e3;
    if (::write(app.ask, "?", 1) != 1) return memory;
    const auto deadline = Clock::now() + kCycleLimit;
    while (const auto line = next_line(app, deadline)) {
        std::size_t in_use = 0;
        if (std::sscanf(line->c_str(), "heap %zu", &in_use) == 1) {
            memory.heap_in_use_kb = static_cast<double>(in_use) / 1e3;
            break;
        }
    }
    return memory;
}

void stop_app(App& app)
{
    ::kill(app.pid, SIGTERM);
    int status = 0;
    ::waitpid(app.pid, &status, 0);
}

} // namespace

int main(int, char** argv)
{
    qel::bench::runUnderDisplay(argv, QEL_DISPLAY_RUNNER);
    // A write to a terminal whose reader has gone must fail, not end us.
    std::signal(SIGPIPE, SIG_IGN);
    const int cycles = cycles_wanted();

    // Made before qel_app starts: it finds the tree through UMOCKDEV_DIR.
    UMockdevTestbed* testbed = umockdev_testbed_new();
    char data_template[] = "/tmp/qel-plug-cycle-XXXXXX";
    if (::mkdtemp(data_template) == nullptr) {
        std::perror("ui_plug_cycle_bench: mkdtemp");
        return 1;
    }
    const std::string data_home = data_template;
    App app = start_app(data_home);
    if (!wait_shown(app, "Disconnected")) {
        std::fprintf(stderr, "ui_plug_cycle_bench: qel_app did not show its page\n");
        stop_app(app);
        return 1;
    }

    std::vector<std::pair<int, Memory>> readings{{0, measure(app)}};
    const auto start = Clock::now();
    for (int cycle = 1; cycle <= cycles; ++cycle) {
        if (const auto failure = plug_cycle(app, testbed, cycle)) {
            std::fprintf(stderr, "ui_plug_cycle_bench: cycle %d: %s\n", cycle, failure->c_str());
            stop_app(app);
            return 1;
        }
        if (cycle % kReadingEvery == 0 || cycle == cycles)
            readings.emplace_back(cycle, measure(app));
    }
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    stop_app(app);
    g_object_unref(testbed);
    std::filesystem::remove_all(data_home);

    std::printf("qel_app, one unit plugged in and unplugged %d times (%.2f s a cycle):\n", cycles,
                seconds / cycles);
    std::printf("  %7s %14s %14s\n", "cycle", "resident MB", "heap in use MB");
    Memory at_level;
    for (const auto& [cycle, memory] : readings) {
        std::printf("  %7d %14.3f %14.3f\n", cycle, memory.resident_kb / 1e3,
                    memory.heap_in_use_kb / 1e3);
        if (cycle == kLevelCycle) at_level = memory;
    }
    const Memory& last = readings.back().second;
    const double span = cycles - kLevelCycle;
    std::printf("  growth a cycle from cycle %d to %d: %+.2f kB resident, %+.2f kB heap in use\n",
                kLevelCycle, cycles, (last.resident_kb - at_level.resident_kb) / span,
                (last.heap_in_use_kb - at_level.heap_in_use_kb) / span);
    return 0;
}
