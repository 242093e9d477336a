// HomePage: the one page of the window, a view of the AppState. From top to
// bottom: the app bar; a vertically scrolling body with the units panel,
// the developer panel (developer mode, with a current unit), the status
// line (while the current unit's settings are not known) and, after it, the
// channel table and the settings form; and the toolbar fixed at the bottom.
//
// Every AppState notification schedules one refresh (a burst of them
// merges into one, IdleRefresh); refresh() re-reads the state and updates
// each part in place. An update never takes the focus, moves a caret,
// closes an open list or dialog, or scrolls the body (Write QEL taking
// back the focus it had when a write hid it is no update: toolbar.h).
//
// Adding a part to the body: make it a widget with a refresh() (or an
// update(...) fed from here) that reads the state and sets its fields as
// described in widget_updates.h, add it to m_body in its place in the
// constructor, and call it from refresh(). Main thread only.
#pragma once

#include "views/app_bar.h"
#include "views/channel_table.h"
#include "views/home_page_state.h"
#include "views/idle_refresh.h"
#include "views/settings_form.h"
#include "views/toolbar.h"
#include "views/unit_details_panel.h"
#include "views/units_panel.h"

#include <gtkmm/box.h>
#include <gtkmm/label.h>
#include <gtkmm/scrolledwindow.h>

namespace qel::ui {

class AppState;
class Engine;
class PresetStore;
class SnackBar;

class HomePage : public Gtk::Box {
public:
    // The state, the store, the engine and the snack bar (which shows the
    // presets dialog's notes) outlive the page.
    HomePage(AppState& state, PresetStore& presets, Engine& engine, SnackBar& snackBar,
             bool developerMode);
    ~HomePage() override;

    // Brings every part up to date with the state now. Notifications call it
    // through the idle refresh; tests and benchmarks may call it directly.
    void refresh();
    // A notification has come and its refresh has not run yet.
    bool isRefreshPending() const { return m_idleRefresh.isScheduled(); }

    // The toolbar's "Presets": opens the presets dialog over the page.
    void openPresets();

    HomePageState& pageState() { return m_pageState; }

private:
    void refreshDeveloperPanel();
    void refreshStatusLine();

    AppState& m_state;
    PresetStore& m_presets;
    Engine& m_engine;
    SnackBar& m_snackBar;
    HomePageState m_pageState;

    AppBar m_appBar;
    Gtk::ScrolledWindow m_scroller;
    Gtk::Box m_body;
    UnitsPanel m_unitsPanel;
    UnitDetailsPanel m_detailsPanel;
    Gtk::Label m_statusLine;
    ChannelTable m_channelTable;
    SettingsForm m_settingsForm;
    Toolbar m_toolbar;

    IdleRefresh m_idleRefresh;
    Subscription m_stateChanges;
};

} // namespace qel::ui
