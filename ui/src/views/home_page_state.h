// HomePageState: the page's own state and behaviour, apart from its
// widgets: the developer mode flag (fixed when the page is made), the
// status line's text, the three toolbar handlers (presets, read and write),
// and the listener that shows each write report.
//
// The handlers await dialogs and the engine, and the page may be gone by
// the time they resume: after every await they check that the page is
// still shown before going on. Main thread only.
#pragma once

#include "model/app_state.h"
#include "runtime/future.h"
#include "runtime/subscription.h"

#include <memory>
#include <string>

namespace Gtk {
class Widget;
}

namespace qel::ui {

class PresetStore;
class SnackBar;

class HomePageState {
public:
    // `page`: the page widget, over which the dialogs open.
    HomePageState(AppState& state, Gtk::Widget& page, bool developerMode);
    HomePageState(const HomePageState&) = delete;
    HomePageState& operator=(const HomePageState&) = delete;

    bool developerMode() const { return m_developerMode; }

    // The current unit exists and has reported its settings.
    bool hasUnitSettings() const;
    // Some write waits for its confirmation.
    bool writing() const;
    // The status line's text (status_text.h) for the state as it is.
    std::string statusText() const;

    // "Write QEL": asks about channels that will not be written, writes, and
    // shows why when nothing was sent.
    Future<void> onWrite();
    // "Read QEL": asks before discarding changes that were not written, then
    // goes back to the unit's settings.
    Future<void> onRead();
    // "Presets": the presets dialog, and after a recall the keys of the
    // preset that were not usable, if any.
    Future<void> onPresets(PresetStore& presets, SnackBar& snackBar);

private:
    using Lifetime = std::weak_ptr<const bool>;

    void showWriteReport(const WriteReport& report);
    bool isPageShown() const;
    // True when the page of `self`, known to be alive by `lifetime`, still
    // shows: the check after every await.
    static bool stillShown(const Lifetime& lifetime, const HomePageState* self);

    AppState& m_state;
    Gtk::Widget& m_page;
    const bool m_developerMode;
    // Expires with this object; the handlers' coroutines hold it weakly.
    std::shared_ptr<const bool> m_alive = std::make_shared<const bool>(true);
    // Made when the page is set up and kept for as long as the page is.
    Subscription m_writeReports;
};

} // namespace qel::ui
