// Start-up of qel_app beside a bare gtkmm 3 window of the same size and
// beside pavucontrol (a gtkmm 3 desktop program with a page of similar size,
// the yardstick a user compares with): the wall time from starting the
// program to its window's first frame on screen, and the peak resident
// memory of the process. The runs alternate between the programs; the
// medians are compared with the bare window and with pavucontrol. The
// benchmark installs pavucontrol from the Debian archive when it is missing
// (it needs root then); without it, it says so and measures the others.
//
// Both programs load the same probe (startup_probe.c, a GTK module), which
// reports the first "after-paint" of the window's frame clock after the
// window was mapped and then closes the window. qel_app runs with
// QEL_SIMULATE=1, once with the GPU renderer off (QEL_RENDERER=skia) and
// once with it on (QEL_RENDERER=impeller). It needs an X server: the program
// restarts itself under tests/display/run_display.py, which starts Xvfb and
// an accessibility bus, as the display tests have.
//
// QEL_STARTUP_RUNS sets the number of measured runs of each program (15).
// QEL_STARTUP_BASELINE may name the qel_app of another build (a copy of the
// main branch's, say), measured with the GPU renderer off in the same
// alternation, so that two builds compare under the same load.
#include "under_display.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <optional>
#include <poll.h>
#include <signal.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr int kProbeFd = 3;
constexpr int kTimeoutMs = 30000;
constexpr const char* kPavucontrol = "/usr/bin/pavucontrol";

struct Subject {
    std::string name;
    std::string program;
    std::vector<std::string> arguments;
    std::vector<std::string> environment; // NAME=value
};

struct Sample {
    double milliseconds = 0;
    double peak_mib = 0;
    std::string renderer;
};

long long now_ns()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return now.tv_sec * 1000000000LL + now.tv_nsec;
}

[[noreturn]] void exec_child(const Subject& subject, int probe_write)
{
    if (dup2(probe_write, kProbeFd) < 0) _exit(126);
    const int null = open("/dev/null", O_RDWR);
    dup2(null, STDIN_FILENO);
    dup2(null, STDOUT_FILENO);
    dup2(null, STDERR_FILENO);
    setenv("GTK_MODULES", QEL_STARTUP_PROBE, 1);
    setenv("QEL_STARTUP_PROBE_FD", std::to_string(kProbeFd).c_str(), 1);
    for (const auto& variable : subject.environment)
        putenv(strdup(variable.c_str()));
    std::vector<char*> command = {const_cast<char*>(subject.program.c_str())};
    for (const auto& argument : subject.arguments)
        command.push_back(const_cast<char*>(argument.c_str()));
    command.push_back(nullptr);
    execv(command[0], command.data());
    _exit(127);
}

// Reads the probe's one line, or nothing by the deadline.
std::optional<std::string> read_probe_line(int fd)
{
    std::string line;
    const long long deadline = now_ns() + kTimeoutMs * 1000000LL;
    while (line.find('\n') == std::string::npos) {
        const long long left_ms = (deadline - now_ns()) / 1000000;
        pollfd ready{fd, POLLIN, 0};
        if (left_ms <= 0 || poll(&ready, 1, static_cast<int>(left_ms)) <= 0) return std::nullopt;
        char buffer[128];
        const ssize_t got = read(fd, buffer, sizeof buffer);
        if (got <= 0) return std::nullopt;
        line.append(buffer, static_cast<size_t>(got));
    }
    return line;
}

// Waits for the child to end by the deadline (killing it after that) and
// returns its resource use.
rusage reap(pid_t pid, bool* ended_well)
{
    rusage usage{};
    int status = 0;
    const long long deadline = now_ns() + kTimeoutMs * 1000000LL;
    while (true) {
        const pid_t done = wait4(pid, &status, WNOHANG, &usage);
        if (done == pid) break;
        if (now_ns() > deadline) {
            kill(pid, SIGKILL);
            wait4(pid, &status, 0, &usage);
            break;
        }
        pollfd none{-1, 0, 0};
        poll(&none, 0, 5); // the child has no descriptor to wait on
    }
    *ended_well = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    return usage;
}

std::optional<Sample> run_once(const Subject& subject)
{
    int probe[2];
    if (pipe2(probe, O_CLOEXEC) != 0) return std::nullopt;
    const long long start = now_ns();
    const pid_t pid = fork();
    if (pid == 0) exec_child(subject, probe[1]);
    close(probe[1]);
    const auto line = read_probe_line(probe[0]);
    close(probe[0]);
    bool ended_well = false;
    const rusage usage = reap(pid, &ended_well);
    if (!line || !ended_well) return std::nullopt;

    long long painted = 0;
    char renderer[16] = "";
    if (std::sscanf(line->c_str(), "%lld %15s", &painted, renderer) != 2) return std::nullopt;
    return Sample{(painted - start) / 1e6, usage.ru_maxrss / 1024.0, renderer};
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const size_t middle = values.size() / 2;
    return values.size() % 2 != 0 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

struct Results {
    std::vector<double> milliseconds;
    std::vector<double> peak_mib;
    std::string renderer;
};

int runs_wanted()
{
    const char* text = std::getenv("QEL_STARTUP_RUNS");
    const int runs = text != nullptr ? std::atoi(text) : 15;
    return runs > 0 ? runs : 15;
}

// Installs the yardstick when it is missing; true when it is there.
bool have_pavucontrol()
{
    if (access(kPavucontrol, X_OK) == 0) return true;
    std::fprintf(stderr, "startup_bench: installing pavucontrol to compare with\n");
    const int status = std::system("DEBIAN_FRONTEND=noninteractive apt-get install -y -q "
                                   "--no-install-recommends pavucontrol >/dev/null");
    if (status != 0 || access(kPavucontrol, X_OK) != 0) {
        std::fprintf(stderr, "startup_bench: pavucontrol could not be installed; measuring "
                             "without it\n");
        return false;
    }
    return true;
}

} // namespace

int main(int, char** argv)
{
    qel::bench::runUnderDisplay(argv, QEL_DISPLAY_RUNNER);

    // The first is the bare window that the others are compared with; the
    // bare window with an OpenGL area shows what OpenGL itself costs here.
    std::vector<Subject> subjects = {
        {"bare gtkmm window", QEL_BARE_WINDOW, {}, {}},
        {"qel_app, GPU renderer off", QEL_APP, {}, {"QEL_SIMULATE=1", "QEL_RENDERER=skia"}},
        {"qel_app, GPU renderer on", QEL_APP, {}, {"QEL_SIMULATE=1", "QEL_RENDERER=impeller"}},
        {"bare gtkmm window, OpenGL", QEL_BARE_WINDOW, {"--gl"}, {}},
    };
    if (const char* baseline = std::getenv("QEL_STARTUP_BASELINE"))
        subjects.push_back(
            {"baseline qel_app, GPU off", baseline, {}, {"QEL_SIMULATE=1", "QEL_RENDERER=skia"}});
    // Without a sound server it shows its page and says it is connecting.
    const bool yardstick = have_pavucontrol();
    if (yardstick) subjects.push_back({"pavucontrol", kPavucontrol, {}, {}});
    const int runs = runs_wanted();

    // One run of each first, not counted: it fills the font and shader
    // caches that every later start finds on disk.
    for (const auto& subject : subjects)
        run_once(subject);

    std::vector<Results> results(subjects.size());
    for (int round = 0; round < runs; ++round) {
        for (size_t i = 0; i < subjects.size(); ++i) {
            const auto sample = run_once(subjects[i]);
            if (!sample) {
                std::fprintf(stderr, "startup_bench: %s did not show its first frame and exit\n",
                             subjects[i].name.c_str());
                return 1;
            }
            results[i].milliseconds.push_back(sample->milliseconds);
            results[i].peak_mib.push_back(sample->peak_mib);
            results[i].renderer = sample->renderer;
        }
    }

    double load[3] = {0, 0, 0};
    getloadavg(load, 3);
    const bool ui_present = access(QEL_UI_MODULE, F_OK) == 0;
    std::printf("Start-up to the first frame on screen and peak resident memory; medians of %d "
                "alternating runs each under Xvfb; %ld cores, load %.2f\n",
                runs, sysconf(_SC_NPROCESSORS_ONLN), load[0]);
    std::printf("UI program %s: %s\n", QEL_UI_MODULE,
                ui_present ? "present" : "missing, so qel_app shows its start-up error page");
    std::printf("%-28s %-8s %10s %16s %7s %7s %10s %7s\n", "program", "renderer", "time ms",
                "(min..max)", "x bare", "x pavu", "peak MiB", "x bare");
    const double bare_ms = median(results[0].milliseconds);
    const double bare_mib = median(results[0].peak_mib);
    const double pavucontrol_ms = yardstick ? median(results.back().milliseconds) : 0;
    for (size_t i = 0; i < subjects.size(); ++i) {
        const auto& r = results[i];
        const double ms = median(r.milliseconds);
        const double mib = median(r.peak_mib);
        const auto [low, high] = std::minmax_element(r.milliseconds.begin(), r.milliseconds.end());
        char range[32];
        std::snprintf(range, sizeof range, "(%.0f..%.0f)", *low, *high);
        char to_yardstick[16] = "-";
        if (yardstick)
            std::snprintf(to_yardstick, sizeof to_yardstick, "%.2f", ms / pavucontrol_ms);
        std::printf("%-28s %-8s %10.1f %16s %7.2f %7s %10.1f %7.2f\n", subjects[i].name.c_str(),
                    r.renderer.c_str(), ms, range, ms / bare_ms, to_yardstick, mib, mib / bare_mib);
    }
    return 0;
}
