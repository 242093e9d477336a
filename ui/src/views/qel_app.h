// QelApp: the root widget of the UI program, which main hands to the
// embedding layer once start-up is done and which lives for the whole run.
// It sets the look (the dark theme and the one stylesheet, stylesheet.h),
// names the application "Quorel QEL", and holds the home page, the only
// page; everything else is a dialog over it. It is an overlay, so that
// passing notes (the snack bar) float above the page and the page dims
// while a dialog is open (dim_layer.h). Closing its window waits for the
// presets to be saved, and then for the work started since
// (presets_quit_guard.h). Main thread only.
#pragma once

#include "views/dim_layer.h"
#include "views/home_page.h"
#include "views/presets_quit_guard.h"
#include "views/snack_bar.h"

namespace qel::ui {

class AppState;
class Engine;
class PresetStore;

class QelApp : public DimmableOverlay {
public:
    // The state, the store and the engine outlive the application.
    QelApp(AppState& state, PresetStore& presets, Engine& engine);
    ~QelApp() override;

    // From now on, a failure that nobody awaited (reportUncaughtError) is
    // also shown to the user, in a message dialog over this window, until
    // the application goes.
    void presentUncaughtErrors();

    HomePage& homePage() { return m_homePage; }
    SnackBar& snackBar() { return m_snackBar; }

private:
    SnackBar m_snackBar; // made before the page, which shows notes in it
    HomePage m_homePage;
    PresetsQuitGuard m_quitGuard;
    bool m_presentsErrors = false;
};

} // namespace qel::ui
