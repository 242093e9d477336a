// PresetsQuitGuard: closing the window never drops a change to the presets
// without a word, and a close asked for earlier never cuts off what the user
// started since. The window's close (its delete-event: a window manager's
// close button, or a program asking it to close) goes through at once when
// every change to the presets is in the presets file, as it always did.
// Otherwise the close is held:
//   1. a change whose save failed earlier is saved again;
//   2. the guard waits, without blocking the main loop and without a word,
//      for every change to reach the file, for a few seconds at most; asked
//      to close again meanwhile, it stops waiting;
//   3. when the changes are still not in the file (another program holds
//      its lock, or the save failed), the user is asked
//      (unsaved_presets_dialog.h): "Quit Without Saving" closes the window
//      now; "Keep Waiting" (or "Try Again") leaves the notice "Closing once
//      the presets are saved…", whose "Don't Quit" (or Escape) keeps the
//      program running, as dismissing the question does; a save that fails
//      meanwhile is asked about again;
//   4. once every change is in the file, the window closes as soon as the
//      user's work in the window is done: no write waits for its call or
//      its confirmation (its message then shows, and must be dismissed
//      first) and no dialog is open. It closes without another question.
//      Asked to close again by then, it closes at once.
// The guard follows the toplevel window of the widget it is given, the
// launcher's window in the program. Main thread only.
#pragma once

#include "runtime/future.h"

#include <chrono>
#include <functional>
#include <gdk/gdk.h>
#include <memory>
#include <optional>
#include <sigc++/connection.h>

namespace Gtk {
class Widget;
class Window;
} // namespace Gtk

namespace qel::ui {

class AppState;
class PresetStore;

class PresetsQuitGuard {
public:
    // How long a close waits for the saves before the user is asked.
    static constexpr std::chrono::milliseconds kPatience{3000};

    // `app` is the widget whose window is guarded, and the alerts are opened
    // over it; the state and the store outlive the guard, which `app` owns
    // or outlives.
    PresetsQuitGuard(Gtk::Widget& app, AppState& state, PresetStore& store);
    ~PresetsQuitGuard();

    PresetsQuitGuard(const PresetsQuitGuard&) = delete;
    PresetsQuitGuard& operator=(const PresetsQuitGuard&) = delete;

private:
    using Lifetime = std::weak_ptr<const bool>;
    // How a wait ends: true when what it waits for has come, false when it
    // has failed (a save), the patience ran out or the window was asked to
    // close again; nothing while the wait goes on.
    using Verdict = std::function<std::optional<bool>()>;

    // What the held close does next.
    enum class Step {
        WaitForSaves, // silently, for a while
        Ask,          // "Presets not saved yet"
        Notify,       // "Closing once the presets are saved…"
        WaitForWork,  // the presets are saved: until the user's work is done
        Close,
        Stay,
    };

    void followWindow();
    bool onDelete(GdkEventAny* event);
    Future<void> holdUntilDone();
    Future<Step> waitForSaves();
    Future<Step> ask();
    Future<Step> notify();
    Future<Step> waitForWork();
    Future<bool> waitUntil(Verdict verdict, std::optional<std::chrono::milliseconds> patience);
    std::optional<bool> savesSettled() const;
    bool workInFlight() const;
    void closeWindow();
    static void sendClose(Gtk::Window& window);

    Gtk::Widget& m_app;
    AppState& m_state;
    PresetStore& m_store;
    Gtk::Window* m_window = nullptr;
    sigc::connection m_hierarchyChanged;
    sigc::connection m_deleteEvent;
    // The close is held: holdUntilDone runs.
    bool m_holding = false;
    // The close goes through now.
    bool m_letGo = false;
    // While waitUntil waits: ends the wait with its answer.
    std::function<void(bool)> m_endWait;
    // Expires with the guard; its coroutines hold it weakly.
    std::shared_ptr<const bool> m_alive = std::make_shared<const bool>(true);
};

} // namespace qel::ui
