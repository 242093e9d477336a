// What the UI adds to a write: from a click on "Write QEL" until the
// "Write complete" dialog is on screen, against the engine's own time from
// the write call until the last unit's confirmation, for one simulated unit
// and for all units (the two of QEL_SIMULATE). The real engine library,
// AppState and the program's window on a real X server; the engine is bound
// through a thin timing layer that notes when the write call is made and
// when each confirmation (the writeFinished event) reaches the main thread.
//
// - EngineWrite{OneUnit,AllUnits}: the engine alone: the write call made
//   directly, until every unit's confirmation has reached the main thread.
// - UiWrite{OneUnit,AllUnits}: the user's path: the button's click, the
//   page's handler, AppState's write, the events, the report and its dialog,
//   until the dialog's first frame has been painted. Its counters split the
//   same iteration: engine_ms (the write call until the last confirmation),
//   ui_added_ms (everything else) and ui_added_% (of engine_ms).
//
// "Time" is wall time per write (manual time). A simulated unit confirms a
// write when it next reports its settings, so the engine's time varies from
// write to write; the paired counters compare each write with itself.
//
// It needs an X server: the program restarts itself under
// tests/display/run_display.py, as the display tests run.
#include "engine/engine_bridge.h"
#include "model/app_state.h"
#include "model/preset_store.h"
#include "support/app_window.h"
#include "support/main_loop_wait.h"
#include "support/real_engine.h"
#include "support/view_probe.h"
#include "view_benchmark_main.h"
#include "views/qel_app.h"

#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <gtk/gtk.h>
#include <gtkmm/button.h>
#include <gtkmm/window.h>
#include <memory>
#include <optional>
#include <unistd.h>
#include <vector>

namespace qel::ui {
namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr const char* kReportTitle = "Write complete";
constexpr auto kWriteLimit = 30s;

double milliseconds(Clock::duration duration)
{
    return std::chrono::duration<double, std::milli>(duration).count();
}

// The engine with the times of the write calls and of the confirmations
// noted on the main thread, as the UI sees them.
class TimedEngine final : public Engine {
public:
    explicit TimedEngine(Engine& engine) : m_engine(engine) {}

    std::optional<Clock::time_point> writeCalled;
    std::optional<Clock::time_point> lastConfirmed;
    std::size_t confirmations = 0;

    void resetTimes()
    {
        writeCalled.reset();
        lastConfirmed.reset();
        confirmations = 0;
    }

    wire::BuildFeatures build_features() override { return m_engine.build_features(); }
    std::string core_version() override { return m_engine.core_version(); }
    wire::SettingOptions setting_options() override { return m_engine.setting_options(); }
    wire::QelSettings default_settings() override { return m_engine.default_settings(); }
    Future<void> init_app() override { return m_engine.init_app(); }
    Future<void> read_unit(std::string uuid) override { return m_engine.read_unit(uuid); }
    Future<void> start(bool simulate) override { return m_engine.start(simulate); }
    Future<std::vector<wire::UnitInfo>> list_units() override { return m_engine.list_units(); }

    Stream<wire::QelEvent> event_stream() override
    {
        m_source = m_engine.event_stream().listen(
            [this](const wire::QelEvent& event) {
                if (std::holds_alternative<wire::event::WriteFinished>(event)) {
                    lastConfirmed = Clock::now();
                    ++confirmations;
                }
                m_events.add(event);
            },
            [this](std::exception_ptr error) { m_events.addError(error); },
            [this] { m_events.close(); });
        return m_events.stream();
    }

    Future<std::vector<wire::UnitWriteResult>> write_all_units(wire::QelSettings settings,
                                                               bool keepCharge) override
    {
        writeCalled = Clock::now();
        return m_engine.write_all_units(std::move(settings), keepCharge);
    }

    Future<std::vector<std::string>> write_unit(std::string uuid, wire::QelSettings settings,
                                                bool keepName, bool keepCharge) override
    {
        writeCalled = Clock::now();
        return m_engine.write_unit(std::move(uuid), std::move(settings), keepName, keepCharge);
    }

private:
    Engine& m_engine;
    StreamController<wire::QelEvent> m_events;
    Subscription m_source;
};

// The program's window over the two simulated units.
struct WriteScene {
    WriteScene()
    {
        ::setenv("QEL_SIMULATE", "1", 1);
        test::initRealEngine();
        engine = std::make_unique<TimedEngine>(EngineBridge::instance());
        state = std::make_unique<AppState>(*engine);
        test::await(state->start(true));
        window = test::showAppWindow(*state, *presets.store, *engine, app);
        ready = test::runUntil(
            [&] {
                std::size_t reported = 0;
                for (const auto& [uuid, unit] : state->units())
                    reported += unit.settings ? 1 : 0;
                return reported == 2;
            },
            30s);
        watchReportDialogs();
    }

    // Notes the first frame painted of each "Write complete" dialog: a hook
    // on every widget's "map" finds the dialog as it goes on screen and
    // listens to its frame clock from then on.
    void watchReportDialogs()
    {
        g_signal_add_emission_hook(
            g_signal_lookup("map", GTK_TYPE_WIDGET), 0,
            +[](GSignalInvocationHint*, guint, const GValue* values, gpointer scene) -> gboolean {
                auto* widget = GTK_WIDGET(g_value_get_object(&values[0]));
                if (!GTK_IS_WINDOW(widget)) return TRUE;
                const char* title = gtk_window_get_title(GTK_WINDOW(widget));
                if (title == nullptr || std::string_view(title) != kReportTitle) return TRUE;
                g_signal_connect(gtk_widget_get_frame_clock(widget), "after-paint",
                                 G_CALLBACK(+[](GdkFrameClock* clock, gpointer scene) {
                                     auto* self = static_cast<WriteScene*>(scene);
                                     if (!self->reportPainted) self->reportPainted = Clock::now();
                                     g_signal_handlers_disconnect_by_data(clock, scene);
                                 }),
                                 scene);
                return TRUE;
            },
            this, nullptr);
    }

    // Closes the report the way the user does, and waits until it has gone.
    bool closeReport()
    {
        Gtk::Window* report = test::shownWindow(kReportTitle);
        if (report == nullptr) return false;
        test::findNamed<Gtk::Button>(*report, "OK")->clicked();
        return test::runUntil([] { return test::shownWindow(kReportTitle) == nullptr; });
    }

    Gtk::Button& writeButton() { return *test::findNamed<Gtk::Button>(*window, "Write QEL"); }

    std::unique_ptr<TimedEngine> engine;
    std::unique_ptr<AppState> state;
    test::TemporaryPresets presets;
    std::unique_ptr<Gtk::Window> window;
    QelApp* app = nullptr;
    bool ready = false;
    std::optional<Clock::time_point> reportPainted;
};

WriteScene& scene()
{
    static WriteScene* const made = new WriteScene;
    return *made;
}

// The selection: the first unit, or all units.
std::string selectionFor(std::size_t units)
{
    return units == 1 ? scene().state->units().begin()->first : kAllUnits;
}

void EngineWrite(benchmark::State& state, std::size_t units)
{
    WriteScene& s = scene();
    if (!s.ready) return state.SkipWithError("the simulated units did not report");
    s.state->select(selectionFor(units));
    const wire::QelSettings settings = s.state->edited().toBridge();
    const std::string uuid = s.state->units().begin()->first;
    for (auto _ : state) {
        s.engine->resetTimes();
        const Clock::time_point start = Clock::now();
        if (units == 1) {
            test::await(s.engine->write_unit(uuid, settings, true, true));
        } else {
            test::await(s.engine->write_all_units(settings, true));
        }
        if (!test::runUntil([&] { return s.engine->confirmations == units; }, kWriteLimit))
            return state.SkipWithError("a write was not confirmed");
        state.SetIterationTime(
            std::chrono::duration<double>(*s.engine->lastConfirmed - start).count());
    }
}

void UiWrite(benchmark::State& state, std::size_t units)
{
    WriteScene& s = scene();
    if (!s.ready) return state.SkipWithError("the simulated units did not report");
    s.state->select(selectionFor(units));
    test::runUntil([&] { return !s.app->homePage().isRefreshPending(); });
    double engineMs = 0;
    double addedMs = 0;
    for (auto _ : state) {
        s.engine->resetTimes();
        s.reportPainted.reset();
        const Clock::time_point clicked = Clock::now();
        s.writeButton().clicked();
        if (!test::runUntil([&] { return s.reportPainted.has_value(); }, kWriteLimit) ||
            !s.engine->writeCalled || s.engine->confirmations != units)
            return state.SkipWithError("no report, or not every unit confirmed");
        const Clock::duration total = *s.reportPainted - clicked;
        const Clock::duration engine = *s.engine->lastConfirmed - *s.engine->writeCalled;
        state.SetIterationTime(std::chrono::duration<double>(total).count());
        engineMs += milliseconds(engine);
        addedMs += milliseconds(total - engine);
        // Outside the measured time: the report is closed for the next write.
        if (!s.closeReport()) return state.SkipWithError("the report did not close");
    }
    const auto count = static_cast<double>(state.iterations());
    state.counters["engine_ms"] = engineMs / count;
    state.counters["ui_added_ms"] = addedMs / count;
    state.counters["ui_added_%"] = 100.0 * addedMs / engineMs;
}

constexpr int kWrites = 20;

BENCHMARK_CAPTURE(EngineWrite, OneUnit, 1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(kWrites);
BENCHMARK_CAPTURE(UiWrite, OneUnit, 1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(kWrites);
BENCHMARK_CAPTURE(EngineWrite, AllUnits, 2)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(kWrites);
BENCHMARK_CAPTURE(UiWrite, AllUnits, 2)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(kWrites);

} // namespace
} // namespace qel::ui

int main(int argc, char** argv)
{
    return qel::bench::runViewBenchmarks(argc, argv, QEL_DISPLAY_RUNNER);
}
