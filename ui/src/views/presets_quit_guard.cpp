// Main thread only.
#include "views/presets_quit_guard.h"

#include "model/preset_store.h"
#include "views/unsaved_presets_dialog.h"

#include <glibmm/main.h>
#include <gtkmm/window.h>
#include <utility>

namespace qel::ui {

PresetsQuitGuard::PresetsQuitGuard(Gtk::Widget& app, PresetStore& store)
    : m_app(app), m_store(store)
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
    if (m_letGo) return false;
    if (m_holding) {
        // Asked to close again while waiting: the user is asked now. Taken
        // out first, since ending the wait clears it.
        if (std::function<void(bool)> endWait = std::exchange(m_endWait, {})) endWait(false);
        return true;
    }
    if (!m_store.hasUnsavedChanges()) return false;
    detach(holdUntilSaved());
    return true;
}

Future<void> PresetsQuitGuard::holdUntilSaved()
{
    const Lifetime lifetime = m_alive;
    m_holding = true;
    detach(m_store.saveAgain());
    bool saved = co_await waitForSaves(kPatience);
    while (!saved) {
        if (lifetime.expired()) co_return;
        const UnsavedPresetsAnswer answer = co_await showUnsavedPresetsDialog(m_app, m_store);
        if (lifetime.expired()) co_return;
        if (answer == UnsavedPresetsAnswer::Stay) {
            m_holding = false;
            co_return;
        }
        if (answer != UnsavedPresetsAnswer::KeepWaiting) break;
        detach(m_store.saveAgain());
        saved = co_await waitForSaves(std::nullopt);
    }
    if (!lifetime.expired()) closeWindow();
}

Future<bool> PresetsQuitGuard::waitForSaves(std::optional<std::chrono::milliseconds> patience)
{
    const Lifetime lifetime = m_alive;
    const auto settled = [](PresetSaveState state) {
        return state == PresetSaveState::Saved || state == PresetSaveState::Failed;
    };
    if (settled(m_store.saveState())) co_return m_store.saveState() == PresetSaveState::Saved;

    // Ended by whichever comes first: the store settling, the patience
    // running out, the window asked to close again. Nothing polls: each is
    // an event of the main loop.
    Completer<bool> ended;
    Future<bool> answer = ended.future();
    const std::function<void(bool)> end = [&ended](bool saved) {
        if (!ended.isCompleted()) ended.complete(saved);
    };
    m_endWait = end;
    PresetStore& store = m_store;
    const Subscription watching = store.onChange([&store, &end, settled] {
        if (settled(store.saveState())) end(store.saveState() == PresetSaveState::Saved);
    });
    sigc::connection timer;
    if (patience) {
        timer = Glib::signal_timeout().connect(
            [&end] {
                end(false);
                return false; // once
            },
            static_cast<unsigned>(patience->count()));
    }
    const bool saved = co_await std::move(answer);
    timer.disconnect();
    if (!lifetime.expired()) m_endWait = nullptr;
    co_return saved;
}

void PresetsQuitGuard::closeWindow()
{
    m_letGo = true;
    if (m_window != nullptr) m_window->close();
}

} // namespace qel::ui
