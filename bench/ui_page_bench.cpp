// One update of the whole main page after an AppState notification, with
// two units, on a real X server: the page and its window as the program
// shows them (units panel, the channel table's ten rows, the settings
// form's fourteen rows), the state over a scripted engine so that nothing
// but the page runs on the main thread. Each iteration of the first two
// changes the selection between the two units, whose settings differ in
// every channel and most settings, so that the name, the serial number,
// the chooser and the colour of nearly every value change; it measures:
//
// - Refresh: from the notification until the idle refresh has set every
//   widget, wall time on the main loop;
// - RefreshLayoutPaint: from the notification until GTK has laid out and
//   painted the window's next frame, as the main thread's CPU time (the
//   wall time there would be the frame clock's pacing, not work);
// - EditRefresh, EditRefreshLayoutPaint: the same for a user's edit (a
//   channel's switch and frequency) instead of a new selection.
//
// The figure is the "Time" column (manual time); "CPU" counts the whole
// process over the iteration, the wait for the frame included. The
// counters widgets_created and widgets_destroyed are per update, counted
// by a census of the window's widgets outside the measured time: an update
// that changes only values must make and drop none.
//
// It needs an X server: the program restarts itself under
// tests/display/run_display.py, as the display tests run.
#include "model/app_state.h"
#include "model/preset_store.h"
#include "support/app_window.h"
#include "support/form_sample_options.h"
#include "support/form_widget_census.h"
#include "support/main_loop_wait.h"
#include "support/sample_settings.h"
#include "support/scripted_engine.h"
#include "view_benchmark_main.h"
#include "views/qel_app.h"

#include <benchmark/benchmark.h>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <functional>
#include <gtk/gtk.h>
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

// A second unit unlike the first in every channel and most settings.
wire::QelSettings otherUnit()
{
    wire::QelSettings settings = sampleSettings("Foyer", 10);
    settings.unitSerialNum = 4343;
    for (wire::QelChannel& channel : settings.channels) {
        channel.frequency += 5;
        channel.delayEnable = !channel.delayEnable;
        channel.channelEnable = !channel.channelEnable;
    }
    settings.led = "DIM";
    settings.squelch = "LOW";
    settings.delayMs = 200;
    settings.encryption = "FFFFFF";
    settings.gainBoost = true;
    return settings;
}

// The page over two units, shown in a window of the program's size.
struct PageScene {
    PageScene()
    {
        engine.defaults = sampleSettings("", 10);
        engine.options = sampleOptions();
        state = std::make_unique<AppState>(engine);
        detach(state->start(false));
        engine.answerList({unitInfo("A", "Stage"), unitInfo("B", otherUnit())});
        window = test::showAppWindow(*state, *presets.store, engine, app);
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
    }

    // Selects the other unit: the notification that the page takes in.
    void changeSelection()
    {
        selectFirst = !selectFirst;
        state->select(selectFirst ? "A" : "B");
    }

    // A user's edit of values only: channel 1's voting switch and channel
    // 2's frequency.
    void editValues()
    {
        state->edit([](EditedSettings& edited) {
            edited.channels[0].votingEnable = !edited.channels[0].votingEnable;
            edited.channels[1].frequency ^= 5;
        });
    }

    HomePage& page() { return app->homePage(); }

    ScriptedEngine engine;
    std::unique_ptr<AppState> state;
    test::TemporaryPresets presets;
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

// Widgets made and dropped per update, as averaged counters.
struct WidgetCounts {
    double created = 0;
    double destroyed = 0;

    void add(const test::WidgetCensus::Changes& changes)
    {
        created += static_cast<double>(changes.created);
        destroyed += static_cast<double>(changes.destroyed);
    }

    void report(benchmark::State& state) const
    {
        state.counters["widgets_created"] =
            benchmark::Counter(created, benchmark::Counter::kAvgIterations);
        state.counters["widgets_destroyed"] =
            benchmark::Counter(destroyed, benchmark::Counter::kAvgIterations);
    }
};

// The wall time from a notification until the page's refresh has run.
void measureRefresh(benchmark::State& state, const std::function<void(PageScene&)>& notify)
{
    PageScene& s = scene();
    test::WidgetCensus census(*s.window);
    WidgetCounts counts;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        notify(s);
        test::runUntil([&] { return !s.page().isRefreshPending(); });
        const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
        state.SetIterationTime(took.count());
        // The census and the frame are outside the measured time, so that
        // each iteration starts from a settled window.
        counts.add(census.count());
        const int painted = s.painted;
        test::runUntil([&] { return s.painted > painted; });
        census.take();
    }
    counts.report(state);
}

void Refresh(benchmark::State& state)
{
    measureRefresh(state, [](PageScene& s) { s.changeSelection(); });
}
// A fixed count: each iteration also waits for a frame (about 17 ms).
BENCHMARK(Refresh)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(300);

void EditRefresh(benchmark::State& state)
{
    measureRefresh(state, [](PageScene& s) { s.editValues(); });
}
BENCHMARK(EditRefresh)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(300);

// The main thread's CPU time from a notification until the next frame is
// painted.
void measureLayoutPaint(benchmark::State& state, const std::function<void(PageScene&)>& notify)
{
    PageScene& s = scene();
    for (auto _ : state) {
        const int painted = s.painted;
        const double cpu = threadCpuSeconds();
        notify(s);
        test::runUntil([&] { return s.painted > painted; });
        state.SetIterationTime(threadCpuSeconds() - cpu);
    }
}

void RefreshLayoutPaint(benchmark::State& state)
{
    measureLayoutPaint(state, [](PageScene& s) { s.changeSelection(); });
}
BENCHMARK(RefreshLayoutPaint)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(300);

void EditRefreshLayoutPaint(benchmark::State& state)
{
    measureLayoutPaint(state, [](PageScene& s) { s.editValues(); });
}
BENCHMARK(EditRefreshLayoutPaint)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(300);

} // namespace
} // namespace qel::ui

int main(int argc, char** argv)
{
    return qel::bench::runViewBenchmarks(argc, argv, QEL_DISPLAY_RUNNER);
}
