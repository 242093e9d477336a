// The UI program's entry. The embedding layer calls qel_ui_main once, on the
// GTK main thread inside the running main loop; it starts main, which
// brings the program up in six steps, each awaited before the next, and
// hands the root widget to the host. A failure of one of those steps becomes
// the host's start-up error page (and a line on standard error), so the
// user never faces a program that runs without a window to show. A failure
// that nobody awaits (the event stream's, a refresh of the unit list) does
// not stop start-up, since the engine runs: it is shown in a message dialog,
// once the page is there if it came before.
#include "engine/engine_bridge.h"
#include "engine/engine_error.h"
#include "engine/simulate_requested.h"
#include "model/app_state.h"
#include "model/preset_store.h"
#include "qel_ui_module.h"
#include "runtime/future.h"
#include "runtime/uncaught_errors.h"
#include "views/qel_app.h"

#include <gtkmm/main.h>
#include <memory>
#include <string>
#include <vector>

#define QEL_UI_EXPORT __attribute__((visibility("default")))

namespace qel::ui {
namespace {

// What start-up makes once and keeps for the whole run. Never destroyed:
// engine threads may post to the state until the process has ended.
struct Program {
    std::unique_ptr<AppState> state;
    std::unique_ptr<PresetStore> presets;
};

Program& program()
{
    static auto* const kept = new Program;
    return *kept;
}

// Said on the error page when the error's own text does not say what to
// check.
constexpr const char* kGeneralCheck =
    "Start the program again. If it fails the same way, check that the engine library "
    "(libqel_engine.so) comes from the same build as the program, and start it from a "
    "terminal with QEL_TRACE=1 to see what the engine did.";

// Failures reported during start-up that are kept for the page to show; any
// more are only on standard error.
constexpr std::size_t kHeldFailures = 3;

// Whether the failure's text already says what to check.
bool saysWhatToCheck(std::exception_ptr failure)
{
    try {
        std::rethrow_exception(std::move(failure));
    } catch (const EngineError& error) {
        return error.saysWhatToCheck();
    } catch (...) {
        return false;
    }
}

// The host's answer when start-up failed: the error page.
void showErrorPage(const QelUiHost& host, const std::string& message, bool saysWhatToCheck)
{
    const std::string page = saysWhatToCheck ? message : message + "\n\n" + kGeneralCheck;
    host.show_error(&host, page.c_str());
}

// The texts of failures that nobody awaited while the program started, kept
// until the page can show them.
using HeldFailures = std::vector<std::string>;

Future<void> uiMain(const QelUiHost& host, const HeldFailures& held)
{
    // 1. The toolkit binding: gtkmm's wrappers over the GTK that the
    //    launcher has already initialised.
    Gtk::Main::init_gtkmm_internals();

    // 2. Open and check the engine library, set up the bridge, init_app.
    co_await EngineBridge::init();
    Engine& engine = EngineBridge::instance();

    // 3. The one state of the run (build_features, default_settings).
    program().state = std::make_unique<AppState>(engine);
    AppState& state = *program().state;

    // 4. Start the engine, follow its events, list the units.
    co_await state.start(simulateRequested());

    // 5. The presets.
    program().presets = co_await PresetStore::open();

    // 6. The root widget, to the host, and from now on failures that nobody
    //    awaits to the page, beginning with those that came before it.
    auto* app = Gtk::make_managed<QelApp>(state, *program().presets, engine);
    app->show();
    host.set_root(&host, GTK_WIDGET(app->gobj()));
    app->presentUncaughtErrors();
    for (const std::string& message : held)
        presentUncaughtError(message);
}

Future<void> startUp(const QelUiHost& host)
{
    // Lives as long as this coroutine, which outlives every report made
    // during start-up: the presenter is replaced before it ends.
    HeldFailures held;
    // A failure that nobody awaits while the program starts (the event
    // stream's, say) leaves the engine running: it waits for the page.
    setUncaughtErrorPresenter([&held](const std::string& message) {
        if (held.size() < kHeldFailures) held.push_back(message);
    });

    std::exception_ptr failure;
    try {
        co_await uiMain(host, held);
        co_return;
    } catch (...) {
        failure = std::current_exception();
    }
    // Nothing fails once the page is handed over, so there is no window:
    // later failures go to standard error only.
    setUncaughtErrorPresenter({});
    showErrorPage(host, describeError(failure), saysWhatToCheck(failure));
}

} // namespace
} // namespace qel::ui

extern "C" QEL_UI_EXPORT void qel_ui_main(const QelUiHost* host)
{
    if (host == nullptr) return;
    qel::ui::detach(qel::ui::startUp(*host));
}
