// UnitsPanel: what the user is connected to, on a #202020 panel whose blocks
// flow left to right and wrap: "Unit" (the chooser, with two or more units),
// "Name" (the unit's name; tapping it asks for a new one), "Serial" (not
// with all units selected), "QEL Connection" (a dot and how many units are
// listed) and "Compared with" (while no unit's settings are known).
//
// A view of the AppState: refresh() re-reads it and updates every block in
// place; the panel's only intents are AppState::select and
// AppState::setPendingName. Main thread only.
#pragma once

#include "views/panel_block.h"
#include "views/unit_chooser.h"

#include <gtkmm/button.h>
#include <gtkmm/flowbox.h>
#include <gtkmm/label.h>

namespace qel::ui {

class AppState;

class UnitsPanel : public Gtk::FlowBox {
public:
    explicit UnitsPanel(AppState& state);

    void refresh();

private:
    void showName();
    void showSerial();
    void showConnection();
    void renameUnit();

    AppState& m_state;

    PanelBlock m_unitBlock;
    UnitChooser m_chooser;

    PanelBlock m_nameBlock;
    Gtk::Label m_nameNote; // "-" or "(each unit keeps its own)", grey
    Gtk::Button m_nameButton;
    Gtk::Label m_nameText;

    PanelBlock m_serialBlock;
    Gtk::Label m_serial;

    PanelBlock m_connectionBlock;
    Gtk::Box m_dot;
    Gtk::Label m_connection;

    PanelBlock m_comparedBlock;
    Gtk::Label m_compared;
};

} // namespace qel::ui
