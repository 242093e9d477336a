// Main thread only.
#include "views/dialog_window.h"

#include <atkmm/object.h>
#include <gdk/gdkkeysyms.h>
#include <glibmm/main.h>

namespace qel::ui {
namespace {

constexpr int kMinimumWidth = 360;
// How wide a line of text may grow before it wraps.
constexpr int kLineWidthChars = 60;

Atk::Role atkRole(DialogRole role)
{
    switch (role) {
    case DialogRole::Dialog:
        return Atk::ROLE_DIALOG;
    case DialogRole::Alert:
        return Atk::ROLE_ALERT;
    }
    return Atk::ROLE_DIALOG;
}

const char* buttonClass(ButtonKind kind)
{
    switch (kind) {
    case ButtonKind::Primary:
        return "primary";
    case ButtonKind::Text:
        return "text";
    }
    return "text";
}

} // namespace

DialogWindow::DialogWindow(Gtk::Widget& over, const std::string& title, DialogRole role)
    : m_under(DimmableOverlay::around(over)), m_content(Gtk::ORIENTATION_VERTICAL, 16),
      m_titleRow(Gtk::ORIENTATION_HORIZONTAL, 8), m_title(title),
      m_body(Gtk::ORIENTATION_VERTICAL, 8), m_buttons(Gtk::ORIENTATION_HORIZONTAL, 8)
{
    set_title(title);
    set_modal(true);
    set_type_hint(Gdk::WINDOW_TYPE_HINT_DIALOG);
    // The dialog draws its own title, the same under every window manager.
    set_decorated(false);
    set_resizable(false);
    set_skip_taskbar_hint(true);
    set_position(Gtk::WIN_POS_CENTER_ON_PARENT);
    property_destroy_with_parent() = true;
    if (auto* window = dynamic_cast<Gtk::Window*>(over.get_toplevel());
        window != nullptr && window->get_is_toplevel()) {
        set_transient_for(*window);
    }
    get_style_context()->add_class("qel-dialog");
    // While the dialog is modal, a press on the window behind it comes here.
    add_events(Gdk::BUTTON_PRESS_MASK);

    auto accessible = get_accessible();
    accessible->set_role(atkRole(role));
    accessible->set_name(title);

    m_title.set_xalign(0.0f);
    m_title.get_style_context()->add_class("dialog-title");
    m_titleRow.pack_start(m_title, Gtk::PACK_EXPAND_WIDGET);
    m_buttons.set_halign(Gtk::ALIGN_END);
    m_content.get_style_context()->add_class("dialog-content");
    m_content.set_size_request(kMinimumWidth, -1);
    m_content.pack_start(m_titleRow, Gtk::PACK_SHRINK);
    m_content.pack_start(m_body, Gtk::PACK_EXPAND_WIDGET);
    m_content.pack_start(m_buttons, Gtk::PACK_SHRINK);
    m_frame.add(m_content);
    add(m_frame);
}

DialogWindow::~DialogWindow()
{
    DimLayers::closed(this);
}

void DialogWindow::setUpLine(Gtk::Label& label)
{
    label.set_xalign(0.0f);
    label.set_line_wrap(true);
    label.set_line_wrap_mode(Pango::WRAP_WORD_CHAR);
    label.set_max_width_chars(kLineWidthChars);
    label.get_style_context()->add_class("dialog-line");
}

Gtk::Button& DialogWindow::addButton(const std::string& label, ButtonKind kind,
                                     std::function<void()> onClick)
{
    auto* button = Gtk::make_managed<Gtk::Button>(label);
    button->get_style_context()->add_class(buttonClass(kind));
    button->get_accessible()->set_name(label);
    button->signal_clicked().connect(std::move(onClick));
    m_buttons.pack_start(*button, Gtk::PACK_SHRINK);
    return *button;
}

void DialogWindow::open(Gtk::Widget* focus)
{
    // A dialog may have answered while it was made (one that follows
    // something that has already happened).
    if (m_closed) return;
    // The click that opened the dialog, if a click did.
    m_openedAt = gtk_get_current_event_time();
    show_all();
    present();
    if (focus != nullptr) focus->grab_focus();
}

void DialogWindow::close()
{
    if (m_closed) return;
    m_closed = true;
    hide();
    // Not now: close() runs inside one of the dialog's own handlers. Not
    // before GTK has told screen readers of the focus changes this close
    // made, either, which it does from idle callbacks of its own: freeing
    // a button whose news of taking the focus (the press of the click that
    // closed the dialog) is still waiting drops the news of the next focus
    // change as well, and screen readers then hear of no focus at all.
    Glib::signal_idle().connect_once([this] { delete this; }, Glib::PRIORITY_LOW);
}

bool DialogWindow::on_key_press_event(GdkEventKey* event)
{
    constexpr auto kModifiers = GDK_SHIFT_MASK | GDK_CONTROL_MASK | GDK_MOD1_MASK;
    if (event->keyval == GDK_KEY_Escape && (event->state & kModifiers) == 0) {
        dismiss();
        return true;
    }
    return Gtk::Window::on_key_press_event(event);
}

bool DialogWindow::on_button_press_event(GdkEventButton* event)
{
    // GTK hands a modal window the presses on other windows of its group; a
    // press on the dialog itself that no control took stays inside.
    Glib::RefPtr<Gdk::Window> own = get_window();
    if (event->window != nullptr && own && gdk_window_get_toplevel(event->window) != own->gobj()) {
        if (!endsTheOpeningDoubleClick(*event)) dismiss();
        return true;
    }
    return Gtk::Window::on_button_press_event(event);
}

bool DialogWindow::endsTheOpeningDoubleClick(const GdkEventButton& event) const
{
    if (event.type == GDK_2BUTTON_PRESS || event.type == GDK_3BUTTON_PRESS) return true;
    if (m_openedAt == GDK_CURRENT_TIME || event.time < m_openedAt) return false;
    int doubleClickTime = 0;
    g_object_get(gtk_settings_get_default(), "gtk-double-click-time", &doubleClickTime, nullptr);
    return event.time - m_openedAt <= static_cast<guint32>(doubleClickTime);
}

void DialogWindow::on_show()
{
    Gtk::Window::on_show();
    DimLayers::opened(this, &m_frame, m_under);
}

// close() hides the dialog; so does GTK when the window it was opened over
// goes (destroy with parent), and then the dialog has not answered yet.
void DialogWindow::on_hide()
{
    DimLayers::closed(this);
    Gtk::Window::on_hide();
    if (!m_closed) dismiss();
}

bool DialogWindow::on_delete_event(GdkEventAny*)
{
    dismiss();
    return true;
}

} // namespace qel::ui
