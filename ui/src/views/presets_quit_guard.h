// PresetsQuitGuard: closing the window never drops a change to the presets
// without a word. The window's close (its delete-event: a window manager's
// close button, or a program asking it to close) is held while the store
// has a change that has not reached the presets file:
//   1. a change whose save failed earlier is saved again;
//   2. the guard waits, without blocking the main loop, for every change to
//      reach the file; when they do within a few seconds, the window closes
//      and the program quits as it would have;
//   3. otherwise (another program still holds the file's lock, or the save
//      failed) the user is asked (unsaved_presets_dialog.h): "Quit Without
//      Saving" closes the window now; "Keep Waiting" (or "Try Again") waits
//      on, for as long as it takes, and closes the window once every change
//      is saved, or asks again when a save fails or the window is asked to
//      close again; dismissing the question keeps the program running.
// The guard follows the toplevel window of the widget it is given, the
// launcher's window in the program. Main thread only.
#pragma once

#include "runtime/future.h"
#include "runtime/subscription.h"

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

class PresetStore;

class PresetsQuitGuard {
public:
    // How long a close waits for the saves before the user is asked.
    static constexpr std::chrono::milliseconds kPatience{3000};

    // `app` is the widget whose window is guarded, and the dialog is opened
    // over it; the store outlives the guard, which `app` owns or outlives.
    PresetsQuitGuard(Gtk::Widget& app, PresetStore& store);
    ~PresetsQuitGuard();

    PresetsQuitGuard(const PresetsQuitGuard&) = delete;
    PresetsQuitGuard& operator=(const PresetsQuitGuard&) = delete;

private:
    using Lifetime = std::weak_ptr<const bool>;

    void followWindow();
    bool onDelete(GdkEventAny* event);
    Future<void> holdUntilSaved();
    // True once every change is in the file; false when a save fails, when
    // the patience (if any) runs out, or when the window is asked to close
    // again meanwhile.
    Future<bool> waitForSaves(std::optional<std::chrono::milliseconds> patience);
    void closeWindow();

    Gtk::Widget& m_app;
    PresetStore& m_store;
    Gtk::Window* m_window = nullptr;
    sigc::connection m_hierarchyChanged;
    sigc::connection m_deleteEvent;
    // The close is held: holdUntilSaved runs.
    bool m_holding = false;
    // The close goes through now.
    bool m_letGo = false;
    // While waitForSaves waits: ends the wait with its answer.
    std::function<void(bool)> m_endWait;
    // Expires with the guard; its coroutines hold it weakly.
    std::shared_ptr<const bool> m_alive = std::make_shared<const bool>(true);
};

} // namespace qel::ui
