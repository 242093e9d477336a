// Loading presets.json: the wall time to read and decode the file, and the
// peak memory that loading adds to the process, against the file's size,
// for 1,000, 100,000 and 1,000,000 presets of two kinds, in the file's own
// layout: "full", what the program stores for a whole unit (fifteen
// settings and ten channels, about 2.4 KB each), and "small", a name and
// one setting (about 90 bytes each). Each load runs in a fresh process (this
// program again, with --load), so that its peak memory is its own: the peak
// resident size (VmHWM) less the resident size before loading. The figure
// is the median of the runs. The load is the store's own (PresetsOnDisk),
// without its size limit (kMaxPresetsFileBytes), which files of a million
// full presets exceed.
//
// A last line times one preset of 200,000 keys: its load, and its recall
// (the object built from the preset's text and applied to edited
// settings), each of which would be quadratic if a key were looked up
// among those before it.
//
// QEL_PRESETS_BENCH_RUNS sets the number of runs per size (5; 3 for the
// largest).
#include "model/durable_file.h"
#include "model/presets_file.h"
#include "model/presets_on_disk.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <limits>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace qel::ui {
namespace {

using Clock = std::chrono::steady_clock;

// A full unit's settings: every setting and ten channels.
Json fullSettings()
{
    Json settings = Json::object();
    for (const char* key : {"voicePromptsEnable", "hphMode", "led", "charge", "squelch", "abButton",
                            "starButton", "rfMode", "compander", "batteryType", "audioEq"})
        settings[key] = "VALUE";
    settings["bootAnnounce"] = true;
    settings["delayMs"] = 120;
    settings["encryption"] = "00A1B2";
    settings["gainBoost"] = false;
    Json channels = Json::array();
    for (int number = 1; number <= 10; ++number) {
        channels.push_back(Json{{"channelNumber", number},
                                {"frequency", 216000 + 25 * number},
                                {"delayEnable", false},
                                {"votingEnable", number % 2 == 0},
                                {"channelEnable", true}});
    }
    settings["channels"] = channels;
    return settings;
}

// Writes a presets file of `count` presets, one preset's text at a time,
// so that the largest never has to fit in memory whole.
void writePresetsFile(const std::string& path, std::size_t count, const Json& settings)
{
    const std::string marker = "@NAME@";
    const std::string one =
        encodePresetsFile({{marker, PresetSettings(settings)}}, std::chrono::system_clock::now());
    const std::size_t itemStart = one.find("    {");
    const std::size_t itemEnd = one.find("\n  ]");
    const std::string item = one.substr(itemStart, itemEnd - itemStart);
    const std::size_t nameAt = item.find(marker);
    std::ofstream out(path, std::ios::binary);
    out << one.substr(0, itemStart);
    for (std::size_t index = 0; index < count; ++index) {
        if (index > 0) out << ",\n";
        out << item.substr(0, nameAt) << "Preset " << index << item.substr(nameAt + marker.size());
    }
    out << one.substr(itemEnd);
}

// The process's resident size now and at its peak, in bytes.
std::pair<long, long> residentBytes()
{
    std::ifstream status("/proc/self/status");
    long now = 0;
    long peak = 0;
    for (std::string line; std::getline(status, line);) {
        if (line.starts_with("VmRSS:")) now = std::atol(line.c_str() + 6) * 1024;
        if (line.starts_with("VmHWM:")) peak = std::atol(line.c_str() + 6) * 1024;
    }
    return {now, peak};
}

struct LoadRun {
    double seconds = 0;
    long addedBytes = 0;
    std::size_t presets = 0;
};

// In the child process: loads the file and writes what it measured to
// standard output.
int loadOnce(const std::string& path)
{
    const long before = residentBytes().first;
    const Clock::time_point start = Clock::now();
    // The store's own load, without its size limit.
    PresetsOnDisk disk(path, std::numeric_limits<std::size_t>::max());
    const LoadedPresets loaded = disk.load();
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    const long peak = residentBytes().second;
    std::printf("%.6f %ld %zu\n", seconds, peak - before, loaded.presets.size());
    return loaded.problem.clean() ? 0 : 1;
}

LoadRun loadInChild(const std::string& path)
{
    int output[2];
    if (pipe(output) != 0) std::exit(1);
    const pid_t child = fork();
    if (child == 0) {
        dup2(output[1], STDOUT_FILENO);
        close(output[0]);
        execl("/proc/self/exe", "presets_load_bench", "--load", path.c_str(),
              static_cast<char*>(nullptr));
        _exit(127);
    }
    close(output[1]);
    char text[256] = {};
    const ssize_t length = read(output[0], text, sizeof text - 1);
    close(output[0]);
    int status = 0;
    waitpid(child, &status, 0);
    LoadRun run;
    if (length <= 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0 ||
        std::sscanf(text, "%lf %ld %zu", &run.seconds, &run.addedBytes, &run.presets) != 3) {
        std::fprintf(stderr, "presets_load_bench: loading %s failed\n", path.c_str());
        std::exit(1);
    }
    return run;
}

template <typename T>
T median(std::vector<T> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

void timeManyKeys(const std::string& folder)
{
    const std::size_t keys = 200000;
    std::string text = R"({"presets": [{"name": "Keys", "qel": {)";
    for (std::size_t key = 0; key < keys; ++key)
        text += (key > 0 ? ",\"k" : "\"k") + std::to_string(key) + "\": " + std::to_string(key);
    text += R"(, "delayMs": 5}}]})";
    const std::string path = folder + "/keys.json";
    std::ofstream(path, std::ios::binary) << text;

    const Clock::time_point start = Clock::now();
    const LoadedPresets loaded = PresetsOnDisk(path).load();
    const Clock::time_point loadedAt = Clock::now();
    EditedSettings edited;
    edited.applyJson(loaded.presets.at(0).settings.toJson());
    const Clock::time_point recalled = Clock::now();
    std::printf("one preset of %zu keys: load %.1f ms, recall %.1f ms (delay %lld)\n", keys,
                std::chrono::duration<double, std::milli>(loadedAt - start).count(),
                std::chrono::duration<double, std::milli>(recalled - loadedAt).count(),
                static_cast<long long>(edited.delayMs));
}

int runBenchmark()
{
    char folderTemplate[] = "/tmp/qel-presets-bench-XXXXXX";
    const std::string folder = mkdtemp(folderTemplate);
    const char* runsText = std::getenv("QEL_PRESETS_BENCH_RUNS");
    const int runs = runsText != nullptr ? std::max(1, std::atoi(runsText)) : 5;

    std::printf("Loading presets.json (read and decode), a fresh process per load; medians.\n");
    std::printf("Store's size limit: %zu MiB\n", kMaxPresetsFileBytes >> 20);
    std::printf("%6s %10s %12s %10s %14s %12s\n", "kind", "presets", "file MiB", "load s",
                "peak +MiB", "peak/file");
    const struct {
        const char* kind;
        Json settings;
    } kinds[] = {{"small", Json{{"delayMs", 120}}}, {"full", fullSettings()}};
    for (const auto& kind : kinds) {
        double hundredThousand = 0;
        double million = 0;
        for (const std::size_t count :
             {std::size_t{1000}, std::size_t{100000}, std::size_t{1000000}}) {
            const std::string path = folder + "/presets.json";
            writePresetsFile(path, count, kind.settings);
            const double fileBytes =
                static_cast<double>(std::ifstream(path, std::ios::ate).tellg());
            std::vector<double> seconds;
            std::vector<long> added;
            const int measured = fileBytes > 1e9 ? std::min(runs, 3) : runs;
            for (int run = 0; run < measured; ++run) {
                const LoadRun result = loadInChild(path);
                if (result.presets != count) {
                    std::fprintf(stderr, "presets_load_bench: %zu of %zu presets loaded\n",
                                 result.presets, count);
                    return 1;
                }
                seconds.push_back(result.seconds);
                added.push_back(result.addedBytes);
            }
            const double time = median(seconds);
            const double peak = static_cast<double>(median(added));
            std::printf("%6s %10zu %12.1f %10.3f %14.1f %12.2f\n", kind.kind, count,
                        fileBytes / (1 << 20), time, peak / (1 << 20), peak / fileBytes);
            std::fflush(stdout);
            if (count == 100000) hundredThousand = time;
            if (count == 1000000) million = time;
            std::remove(path.c_str());
        }
        std::printf("%6s: 1,000,000 presets take %.1f times as long as 100,000\n", kind.kind,
                    million / hundredThousand);
    }
    timeManyKeys(folder);
    std::remove((folder + "/keys.json").c_str());
    rmdir(folder.c_str());
    return 0;
}

} // namespace
} // namespace qel::ui

int main(int argc, char** argv)
{
    if (argc == 3 && std::string(argv[1]) == "--load") return qel::ui::loadOnce(argv[2]);
    return qel::ui::runBenchmark();
}
