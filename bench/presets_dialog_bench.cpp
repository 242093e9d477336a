// Opening the presets dialog over 10, 3,000 and 30,000 stored presets, on a
// real X server: from the click on "Presets" until the dialog's first frame
// has been painted (the first "after-paint" of its frame clock), wall time
// on the main loop, as the user waits for it. The page and its window are
// as the program shows them, over a scripted engine with one unit, and the
// store is opened over a presets.json of that many presets, as at start-up.
// Each iteration closes the dialog again, outside the measured time.
//
// The figure is the "Time" column (manual time). It needs an X server: the
// program restarts itself under tests/display/run_display.py, as the
// display tests run.
#include "model/app_state.h"
#include "model/preset_store.h"
#include "support/app_window.h"
#include "support/form_sample_options.h"
#include "support/main_loop_wait.h"
#include "support/sample_settings.h"
#include "support/scripted_engine.h"
#include "support/view_probe.h"
#include "view_benchmark_main.h"
#include "views/qel_app.h"

#include <benchmark/benchmark.h>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <gtk/gtk.h>
#include <gtkmm/button.h>
#include <gtkmm/window.h>
#include <map>
#include <memory>

namespace qel::ui {
namespace {

using namespace testing;
using Clock = std::chrono::steady_clock;

// The page over one unit, with a store over `count` presets.
struct DialogScene {
    explicit DialogScene(std::size_t count)
    {
        char folderTemplate[] = "/tmp/qel-presets-bench-XXXXXX";
        folder = mkdtemp(folderTemplate);
        std::vector<Preset> presets;
        const PresetSettings settings(EditedSettings::fromBridge(sampleSettings()).toJson());
        for (std::size_t index = 0; index < count; ++index)
            presets.push_back({"Preset " + std::to_string(index), settings});
        std::ofstream(folder + "/presets.json", std::ios::binary)
            << encodePresetsFile(presets, std::chrono::system_clock::now());
        store = test::await(PresetStore::openIn(folder));

        engine.defaults = sampleSettings("", 10);
        engine.options = sampleOptions();
        state = std::make_unique<AppState>(engine);
        detach(state->start(false));
        engine.answerList({unitInfo("A", "Stage")});
        window = test::showAppWindow(*state, *store, engine, app);
        test::runUntil([&] { return window->get_mapped(); });
    }

    ~DialogScene()
    {
        window.reset();
        test::runPending();
        std::filesystem::remove_all(folder);
    }

    // Clicks "Presets" and waits until the dialog has painted its first
    // frame; the time it took.
    double open()
    {
        const Clock::time_point start = Clock::now();
        test::findNamed<Gtk::Button>(*window, "Presets")->clicked();
        Gtk::Window* dialog = test::shownWindow("Presets");
        Clock::time_point painted{};
        const gulong handler =
            g_signal_connect(gtk_widget_get_frame_clock(GTK_WIDGET(dialog->gobj())), "after-paint",
                             G_CALLBACK(+[](GdkFrameClock*, gpointer at) {
                                 auto* when = static_cast<Clock::time_point*>(at);
                                 if (*when == Clock::time_point{}) *when = Clock::now();
                             }),
                             &painted);
        test::runUntil([&] { return painted != Clock::time_point{}; });
        g_signal_handler_disconnect(gtk_widget_get_frame_clock(GTK_WIDGET(dialog->gobj())),
                                    handler);
        return std::chrono::duration<double>(painted - start).count();
    }

    void close()
    {
        test::findNamed<Gtk::Button>(*test::shownWindow("Presets"), "Close")->clicked();
        test::runUntil([] { return test::shownWindow("Presets") == nullptr; });
        test::runPending();
    }

    std::string folder;
    std::unique_ptr<PresetStore> store;
    ScriptedEngine engine;
    std::unique_ptr<AppState> state;
    std::unique_ptr<Gtk::Window> window;
    QelApp* app = nullptr;
};

void OpenPresetsDialog(benchmark::State& state)
{
    const auto count = static_cast<std::size_t>(state.range(0));
    DialogScene scene(count);
    for (auto _ : state) {
        state.SetIterationTime(scene.open());
        scene.close();
    }
    state.counters["presets"] = static_cast<double>(count);
}
BENCHMARK(OpenPresetsDialog)
    ->Arg(10)
    ->Arg(3000)
    ->Arg(30000)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(20);

} // namespace
} // namespace qel::ui

int main(int argc, char** argv)
{
    return qel::bench::runViewBenchmarks(argc, argv, QEL_DISPLAY_RUNNER);
}
