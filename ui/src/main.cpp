// The UI program's entry. The embedding layer calls qel_ui_main once, on the
// GTK main thread inside the running main loop; it starts main, which
// brings the program up in six steps, each awaited before the next, and
// hands the root widget to the host. Until then a failure anywhere becomes
// the host's start-up error page (and a line on standard error), so the
// user never faces a program that runs without a window to show; after it,
// a failure that nobody awaited is shown in a message dialog.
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

// The host's two answers, of which it takes one: the root widget, or the
// error page.
class Startup {
public:
    explicit Startup(const QelUiHost& host) : m_host(host) {}

    bool hasHandedOver() const { return m_handedOver; }

    // False when the error page is there already.
    bool handOver(QelApp& app)
    {
        if (m_answered) return false;
        m_answered = true;
        m_handedOver = true;
        m_host.set_root(&m_host, GTK_WIDGET(app.gobj()));
        return true;
    }

    void fail(const std::string& message, bool saysWhatToCheck)
    {
        if (m_answered) return;
        m_answered = true;
        const std::string page = saysWhatToCheck ? message : message + "\n\n" + kGeneralCheck;
        m_host.show_error(&m_host, page.c_str());
    }

private:
    const QelUiHost& m_host;
    bool m_answered = false;
    bool m_handedOver = false;
};

Future<void> uiMain(Startup& startup)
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

    // 6. The root widget, to the host.
    auto* app = Gtk::make_managed<QelApp>(state, *program().presets, engine);
    app->show();
    if (!startup.handOver(*app)) {
        delete app; // never shown: start-up failed meanwhile
        co_return;
    }
    app->presentUncaughtErrors();
}

Future<void> startUp(const QelUiHost& host)
{
    // Lives as long as this coroutine, which outlives every report made
    // during start-up: the presenter is replaced before it ends.
    Startup startup(host);
    // A failure that nobody awaits while the program starts (the event
    // stream's, say) means start-up is broken as much as one of main's own.
    setUncaughtErrorPresenter(
        [&startup](const std::string& message) { startup.fail(message, false); });

    std::exception_ptr failure;
    try {
        co_await uiMain(startup);
    } catch (...) {
        failure = std::current_exception();
    }
    // Without a window to show them in, later failures go to standard error
    // only.
    if (!startup.hasHandedOver()) setUncaughtErrorPresenter({});
    if (failure) startup.fail(describeError(failure), saysWhatToCheck(failure));
}

} // namespace
} // namespace qel::ui

extern "C" QEL_UI_EXPORT void qel_ui_main(const QelUiHost* host)
{
    if (host == nullptr) return;
    qel::ui::detach(qel::ui::startUp(*host));
}
