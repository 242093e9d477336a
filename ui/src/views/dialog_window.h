// DialogWindow: what every dialog of the program shares, written once. A
// dialog is a separate top-level window, modal and transient over the main
// window, on #202020, with its title at the top, its content below it and
// its buttons in a row at the bottom right; the main action's button is
// filled (Primary), every other one is text only. Escape, a click on the
// window behind it and a window manager's close all dismiss it: the dialog
// decides what "no result" is (dismiss()). Screen readers and the end-to-end
// tests find it as role dialog (or alert for messages and questions) named
// by its title.
//
// While it is open, what stands behind it is dimmed (dim_layer.h), and its
// edge sets it apart from that. It goes with the window it was opened over,
// answering "no result" as when dismissed.
//
// It never blocks the main loop: open() shows it and returns. It owns
// itself: made with new by its own show function, it frees itself once back
// on the main loop after close(). ModalDialog<T> (modal_dialog.h) adds the
// answer as a future. Main thread only.
#pragma once

#include "views/dim_layer.h"

#include <functional>
#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/label.h>
#include <gtkmm/window.h>
#include <string>

namespace qel::ui {

enum class DialogRole { Dialog, Alert };
enum class ButtonKind { Primary, Text };

class DialogWindow : public Gtk::Window {
public:
    // Shows the dialog over its window with every widget in it, except those
    // marked set_no_show_all, and gives the focus to `focus`, or to its first
    // control. Nothing when it has closed already.
    void open(Gtk::Widget* focus = nullptr);

protected:
    // `over`: any widget of the window the dialog belongs to.
    DialogWindow(Gtk::Widget& over, const std::string& title, DialogRole role);
    ~DialogWindow() override;

    // Where a dialog puts its content, between the title and the buttons.
    Gtk::Box& body() { return m_body; }

    // The row that holds the title, for controls at its right end (a close
    // button, say).
    Gtk::Box& titleRow() { return m_titleRow; }

    // Makes `label` one of the dialog's lines of text: at the left, wrapped
    // to the dialog's width.
    static void setUpLine(Gtk::Label& label);

    // Appends a button to the row at the bottom; its accessible name is its
    // label.
    Gtk::Button& addButton(const std::string& label, ButtonKind kind,
                           std::function<void()> onClick);

    // Hides the dialog; it is freed once the main loop is back. Later calls
    // do nothing.
    void close();
    bool isClosed() const { return m_closed; }

    // Escape, a click outside the dialog, the window manager's close: the
    // dialog answers "no result" and closes.
    virtual void dismiss() = 0;

private:
    bool on_key_press_event(GdkEventKey* event) override;
    bool on_button_press_event(GdkEventButton* event) override;
    bool on_delete_event(GdkEventAny* event) override;
    void on_show() override;
    void on_hide() override;

    // A press outside that belongs to the double click that opened the
    // dialog: its second press lands on the window behind and must not
    // close what the first one opened.
    bool endsTheOpeningDoubleClick(const GdkEventButton& event) const;

    DimmableOverlay m_frame;  // holds the content, dimmed behind another dialog
    DimmableOverlay* m_under; // what the dialog stands in front of, if dimmable
    Gtk::Box m_content;
    Gtk::Box m_titleRow;
    Gtk::Label m_title;
    Gtk::Box m_body;
    Gtk::Box m_buttons;
    bool m_closed = false;
    guint32 m_openedAt = GDK_CURRENT_TIME; // the opening event's time, if any
};

} // namespace qel::ui
