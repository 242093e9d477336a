// Main thread only.
#include "views/presets_quit_guard.h"

#include "model/app_state.h"
#include "model/preset_store.h"
#include "views/dim_layer.h"
#include "views/unsaved_presets_dialog.h"

#include <glibmm/main.h>
#include <gtkmm/window.h>
#include <utility>

namespace qel::ui {

PresetsQuitGuard::PresetsQuitGuard(Gtk::Widget& app, AppState& state, PresetStore& store)
    : m_app(app), m_state(state), m_store(store)
{
    // The root widget is handed to its window after it is made.
    m_hierarchyChanged =
        m_app.signal_hierarchy_changed().connect([this](Gtk::Widget*) { followWindow(); });
    followWindow();
}

PresetsQuitGuard::~PresetsQuitGuard()
{
    m_hierarchyChanged.disconnect();
    m_deleteEvent.disconnect();
    // A wait under way ends; its coroutines find the guard gone and stop.
    m_alive.reset();
    if (std::function<void(bool)> endWait = std::exchange(m_endWait, {})) endWait(false);
}

void PresetsQuitGuard::followWindow()
{
    auto* window = dynamic_cast<Gtk::Window*>(m_app.get_toplevel());
    if (window != nullptr && !window->get_is_toplevel()) window = nullptr;
    if (window == m_window) return;
    m_deleteEvent.disconnect();
    m_window = window;
    if (m_window != nullptr) {
        m_deleteEvent = m_window->signal_delete_event().connect(
            sigc::mem_fun(*this, &PresetsQuitGuard::onDelete), false);
    }
}

bool PresetsQuitGuard::onDelete(GdkEventAny*)
{
    if (m_letGo) {
        m_letGo = false;
        m_holding = false;
        return false;
    }
    if (m_holding) {
        // Asked to close again while waiting: a wait for the saves asks
        // now, a wait for the user's work closes now. While an alert shows,
        // its buttons already offer the choice. Taken out first, since
        // ending the wait clears it.
        if (std::function<void(bool)> endWait = std::exchange(m_endWait, {})) endWait(false);
        return true;
    }
    if (!m_store.hasUnsavedChanges()) return false;
    detach(holdUntilDone());
    return true;
}

Future<void> PresetsQuitGuard::holdUntilDone()
{
    const Lifetime lifetime = m_alive;
    m_holding = true;
    detach(m_store.saveAgain());
    Step step = Step::WaitForSaves;
    for (;;) {
        switch (step) {
        case Step::WaitForSaves:
            step = co_await waitForSaves();
            break;
        case Step::Ask:
            step = co_await ask();
            break;
        case Step::Notify:
            step = co_await notify();
            break;
        case Step::WaitForWork:
            step = co_await waitForWork();
            break;
        case Step::Close:
            closeWindow();
            co_return;
        case Step::Stay:
            m_holding = false;
            co_return;
        }
        if (lifetime.expired()) co_return;
    }
}

Future<PresetsQuitGuard::Step> PresetsQuitGuard::waitForSaves()
{
    // Made in a statement of its own: g++ 12 destroys a lambda made inside a
    // co_await expression twice.
    Verdict settled = [this] { return savesSettled(); };
    Future<bool> waiting = waitUntil(std::move(settled), kPatience);
    const bool saved = co_await std::move(waiting);
    co_return saved ? Step::WaitForWork : Step::Ask;
}

Future<PresetsQuitGuard::Step> PresetsQuitGuard::ask()
{
    const Lifetime lifetime = m_alive;
    const UnsavedPresetsAnswer answer = co_await showUnsavedPresetsDialog(m_app, m_store);
    if (lifetime.expired()) co_return Step::Stay;
    switch (answer) {
    case UnsavedPresetsAnswer::Saved:
        co_return Step::WaitForWork;
    case UnsavedPresetsAnswer::KeepWaiting:
        detach(m_store.saveAgain());
        co_return Step::Notify;
    case UnsavedPresetsAnswer::QuitWithoutSaving:
        co_return Step::Close;
    case UnsavedPresetsAnswer::SaveFailed:
    case UnsavedPresetsAnswer::Stay:
        co_return Step::Stay;
    }
    co_return Step::Stay;
}

Future<PresetsQuitGuard::Step> PresetsQuitGuard::notify()
{
    const UnsavedPresetsAnswer answer = co_await showClosingNotice(m_app, m_store);
    switch (answer) {
    case UnsavedPresetsAnswer::Saved:
        co_return Step::WaitForWork;
    case UnsavedPresetsAnswer::SaveFailed:
        co_return Step::Ask;
    case UnsavedPresetsAnswer::QuitWithoutSaving:
        co_return Step::Close;
    case UnsavedPresetsAnswer::KeepWaiting:
    case UnsavedPresetsAnswer::Stay:
        co_return Step::Stay;
    }
    co_return Step::Stay;
}

Future<PresetsQuitGuard::Step> PresetsQuitGuard::waitForWork()
{
    const Lifetime lifetime = m_alive;
    Verdict idle = [this]() -> std::optional<bool> {
        if (workInFlight()) return std::nullopt;
        return true;
    };
    Future<bool> waiting = waitUntil(std::move(idle), std::nullopt);
    const bool done = co_await std::move(waiting);
    if (lifetime.expired()) co_return Step::Stay;
    // The work may have been a store whose save waits in its turn.
    if (m_store.hasUnsavedChanges()) co_return done ? Step::WaitForSaves : Step::Ask;
    co_return Step::Close;
}

Future<bool> PresetsQuitGuard::waitUntil(Verdict verdict,
                                         std::optional<std::chrono::milliseconds> patience)
{
    const Lifetime lifetime = m_alive;
    // Ended by whichever comes first: the verdict, the patience running
    // out, the window asked to close again. Nothing polls: each is an event
    // of the main loop.
    Completer<bool> ended;
    Future<bool> answer = ended.future();
    const std::function<void(bool)> end = [&ended](bool met) {
        if (!ended.isCompleted()) ended.complete(met);
    };
    m_endWait = end;

    // The verdict is taken once the main loop is idle after a change, when
    // what follows from it at once has happened: a write's last
    // confirmation opens its message, a dialog that closes may open the
    // next.
    bool checkScheduled = false;
    sigc::connection check;
    const std::function<void()> scheduleCheck = [&] {
        if (checkScheduled) return;
        checkScheduled = true;
        check = Glib::signal_idle().connect([&] {
            checkScheduled = false;
            if (const std::optional<bool> met = verdict()) end(*met);
            return false; // once
        });
    };
    Subscription saves = m_store.onChange(scheduleCheck);
    Subscription state = m_state.addListener(scheduleCheck);
    Subscription dialogs = DimLayers::onOpenOrClose(scheduleCheck);
    scheduleCheck();
    sigc::connection timer;
    if (patience) {
        timer = Glib::signal_timeout().connect(
            [&end] {
                end(false);
                return false; // once
            },
            static_cast<unsigned>(patience->count()));
    }
    const bool met = co_await std::move(answer);
    // Nothing of this wait may run once it has ended: the co_return below
    // resumes the next step at once, while this frame still stands, and
    // that step opens dialogs and starts waits of its own.
    saves.cancel();
    state.cancel();
    dialogs.cancel();
    check.disconnect();
    timer.disconnect();
    if (!lifetime.expired()) m_endWait = nullptr;
    co_return met;
}

std::optional<bool> PresetsQuitGuard::savesSettled() const
{
    switch (m_store.saveState()) {
    case PresetSaveState::Saved:
        return true;
    case PresetSaveState::Failed:
        return false;
    case PresetSaveState::Saving:
    case PresetSaveState::WaitingForLock:
        return std::nullopt;
    }
    return std::nullopt;
}

bool PresetsQuitGuard::workInFlight() const
{
    // A read waits for nothing: its call is sent and not awaited, and its
    // question is a dialog.
    return m_state.writePending() || DimLayers::anyOpen();
}

void PresetsQuitGuard::closeWindow()
{
    m_letGo = true;
    // From the main loop, as a window manager's close comes, not from inside
    // the handler of the button that chose to quit.
    Glib::signal_idle().connect_once([this, lifetime = Lifetime(m_alive)] {
        if (!lifetime.expired() && m_window != nullptr) sendClose(*m_window);
    });
}

void PresetsQuitGuard::sendClose(Gtk::Window& window)
{
    // Sent to the window itself: GTK drops a close request made through
    // the event loop (gtk_window_close) while another dialog holds the
    // input, and the user may quit without saving over a dialog left open.
    const Glib::RefPtr<Gdk::Window> onScreen = window.get_window();
    if (!onScreen) return;
    GdkEvent* event = gdk_event_new(GDK_DELETE);
    event->any.window = GDK_WINDOW(g_object_ref(onScreen->gobj()));
    event->any.send_event = TRUE;
    const bool kept = gtk_widget_event(GTK_WIDGET(window.gobj()), event);
    gdk_event_free(event);
    // What GTK does with a close that nobody keeps.
    if (!kept) gtk_widget_destroy(GTK_WIDGET(window.gobj()));
}

} // namespace qel::ui
