// The dim layer: while a dialog is open, whatever stands behind it is
// visibly out of reach. A window's content sits in a DimmableOverlay (the
// main window's in QelApp, each dialog's in DialogWindow); its top layer is
// a translucent dark sheet, shown exactly while some open dialog stands in
// front of that content:
//   - a dialog dims the content it was opened over (its `under` layer);
//   - the dialog opened last is the one in front; every other open dialog
//     is dimmed too, so a dialog over a dialog reads as two, also when
//     both were opened over the page ("Write complete" over the presets).
// DialogWindow reports its dialogs as they show and hide (and as they go
// without hiding); nobody else needs to. Whether any dialog is open is also
// told to whoever follows it: a close that waits until the user is done
// (presets_quit_guard.h). Main thread only.
#pragma once

#include "runtime/subscription.h"

#include <functional>
#include <gtkmm/box.h>
#include <gtkmm/overlay.h>

namespace qel::ui {

class DimmableOverlay : public Gtk::Overlay {
public:
    DimmableOverlay();
    ~DimmableOverlay() override;

    bool isDimmed() const { return m_dimmed; }

    // The overlay that holds `widget` (or is it), if any.
    static DimmableOverlay* around(Gtk::Widget& widget);

private:
    friend class DimLayers;
    void setDimmed(bool dimmed);

    Gtk::Box m_sheet;
    bool m_dimmed = false;
};

// The open dialogs, in the order they opened, and the layers that follow
// from them.
class DimLayers {
public:
    // `dialog` identifies the dialog; `own` holds its content and `under`
    // the content it was opened over (either may be null).
    static void opened(const void* dialog, DimmableOverlay* own, DimmableOverlay* under);
    // Closed, hidden or gone; nothing when it was not open.
    static void closed(const void* dialog);

    static bool anyOpen();
    // Called whenever a dialog opens or closes.
    [[nodiscard]] static Subscription onOpenOrClose(std::function<void()> listener);

private:
    friend class DimmableOverlay;
    static void forget(DimmableOverlay* layer);
    static void restack();
};

} // namespace qel::ui
