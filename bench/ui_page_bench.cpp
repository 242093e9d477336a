// One update of the main page after an AppState notification, with two
// units, on a real X server: the page and its window as the program shows
// them, the state over a scripted engine so that nothing but the page runs
// on the main thread. Each iteration changes the selection between the two
// units (the name, the serial number and the chooser change) and measures:
//
// - Refresh: from the notification until the idle refresh has set every
//   widget, wall time on the main loop;
// - RefreshLayoutPaint: from the notification until GTK has laid out and
//   painted the window's next frame, as the main thread's CPU time (the
//   wall time there would be the frame clock's pacing, not work).
//
// The figure is the "Time" column (manual time); "CPU" counts the whole
// process over the iteration, the wait for the frame included.
//
// It needs an X server: the program restarts itself under
// tests/display/run_display.py, as the display tests run.
#include "model/app_state.h"
#include "model/preset_store.h"
#include "support/main_loop_wait.h"
#include "support/sample_settings.h"
#include "support/scripted_engine.h"
#include "views/qel_app.h"

#include <benchmark/benchmark.h>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <gtk/gtk.h>
#include <gtkmm/main.h>
#include <gtkmm/window.h>
#include <memory>
#include <unistd.h>
#include <vector>

namespace qel::ui {
namespace {

using namespace testing;

double threadCpuSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

// The page over two units, shown in a window of the program's size.
struct PageScene {
    PageScene()
    {
        engine.defaults = sampleSettings("", 10);
        state = std::make_unique<AppState>(engine);
        detach(state->start(false));
        engine.answerList({unitInfo("A", "Stage"), unitInfo("B", "Foyer")});
        char folder_template[] = "/tmp/qel-page-bench-XXXXXX";
        folder = ::mkdtemp(folder_template);
        presets = test::await(PresetStore::openIn(folder));
        window = std::make_unique<Gtk::Window>();
        window->set_default_size(1100, 900);
        app = Gtk::make_managed<QelApp>(*state, *presets, engine);
        window->add(*app);
        app->show();
        window->show();
        g_signal_connect(
            gtk_widget_get_frame_clock(GTK_WIDGET(window->gobj())), "after-paint",
            G_CALLBACK(+[](GdkFrameClock*, gpointer painted) { ++*static_cast<int*>(painted); }),
            &painted);
        test::runUntil([&] { return painted > 0; });
    }

    ~PageScene()
    {
        window.reset();
        test::runPending();
        std::filesystem::remove_all(folder);
    }

    // Selects the other unit: the notification that the page takes in.
    void changeSelection()
    {
        selectFirst = !selectFirst;
        state->select(selectFirst ? "A" : "B");
    }

    HomePage& page() { return app->homePage(); }

    ScriptedEngine engine;
    std::unique_ptr<AppState> state;
    std::string folder;
    std::unique_ptr<PresetStore> presets;
    std::unique_ptr<Gtk::Window> window;
    QelApp* app = nullptr;
    int painted = 0;
    bool selectFirst = true;
};

PageScene& scene()
{
    static PageScene* const made = new PageScene;
    return *made;
}

void Refresh(benchmark::State& state)
{
    PageScene& s = scene();
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        s.changeSelection();
        test::runUntil([&] { return !s.page().isRefreshPending(); });
        const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
        state.SetIterationTime(took.count());
        // The frame is painted outside the measured time, so that each
        // iteration starts from a settled window.
        const int painted = s.painted;
        test::runUntil([&] { return s.painted > painted; });
    }
}
// A fixed count: each iteration also waits for a frame (about 17 ms).
BENCHMARK(Refresh)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(300);

void RefreshLayoutPaint(benchmark::State& state)
{
    PageScene& s = scene();
    for (auto _ : state) {
        const int painted = s.painted;
        const double cpu = threadCpuSeconds();
        s.changeSelection();
        test::runUntil([&] { return s.painted > painted; });
        state.SetIterationTime(threadCpuSeconds() - cpu);
    }
}
BENCHMARK(RefreshLayoutPaint)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(300);

void restartUnderDisplay(char** argv)
{
    char self[4096];
    const ssize_t length = readlink("/proc/self/exe", self, sizeof self - 1);
    if (length <= 0) return;
    self[length] = '\0';
    std::vector<char*> command = {const_cast<char*>("/usr/bin/python3"),
                                  const_cast<char*>(QEL_DISPLAY_RUNNER), const_cast<char*>("--"),
                                  self};
    for (char** argument = argv + 1; *argument != nullptr; ++argument)
        command.push_back(*argument);
    command.push_back(nullptr);
    execv(command[0], command.data());
    std::perror("ui_page_bench: cannot start the display runner");
    std::exit(1);
}

} // namespace
} // namespace qel::ui

int main(int argc, char** argv)
{
    if (std::getenv("QEL_DISPLAY_HARNESS") == nullptr) qel::ui::restartUnderDisplay(argv);
    gtk_init(nullptr, nullptr);
    Gtk::Main::init_gtkmm_internals();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
