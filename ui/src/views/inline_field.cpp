// Main thread only.
#include "views/inline_field.h"

#include "views/blocked_signal.h"
#include "views/tone.h"
#include "views/widget_updates.h"

#include <atkmm/object.h>
#include <glibmm/main.h>

namespace qel::ui {

InlineField::InlineField(const std::string& accessibleName, const Look& look, ErrorHandler onError)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL), m_hintText(look.hint),
      m_filter(m_entry, look.maxLength, look.filter), m_errorMessage(look.errorMessage),
      m_onError(std::move(onError))
{
    get_style_context()->add_class("inline-field");
    set_valign(Gtk::ALIGN_CENTER);
    m_entry.get_accessible()->set_name(accessibleName);
    m_entry.get_style_context()->add_class(look.styleClass);
    m_entry.set_has_frame(false);
    m_entry.set_alignment(Gtk::ALIGN_END);
    m_entry.set_input_purpose(look.purpose);
    // The width is the request below, not a count of characters.
    m_entry.set_width_chars(1);
    m_entry.set_size_request(look.width, -1);
    m_changed = m_entry.signal_changed().connect([this] { onEdited(m_entry.get_text().raw()); });
    m_entry.signal_button_release_event().connect(
        [this](GdkEventButton* event) { return selectAllOnTap(event); }, false);

    m_hint.set_xalign(1.0f);
    m_hint.get_style_context()->add_class("inline-hint");
    setTone(m_hint, Tone::Invalid);
    // An empty line of the hint's size above the entry keeps the entry
    // centred in its row, level with the other values.
    m_hintBalance.get_style_context()->add_class("inline-hint");
    pack_start(m_hintBalance, Gtk::PACK_SHRINK);
    pack_start(m_entry, Gtk::PACK_SHRINK);
    pack_start(m_hint, Gtk::PACK_SHRINK);
    show_all_children();
}

void InlineField::show(const std::string& key, const std::string& text)
{
    if (!m_keyTaken || key != m_key) {
        m_key = key;
        m_keyTaken = true;
        if (m_entry.get_text().raw() != text) {
            BlockedSignal unfiltered(m_filter.bypass());
            BlockedSignal silent(m_changed);
            m_entry.set_text(text);
        }
    }
    showLook();
}

void InlineField::onEdited(const std::string& text)
{
    if (isValid(text)) {
        // Shown at once; the page's update confirms it.
        take(text);
        m_onError(std::nullopt);
    } else {
        m_onError(m_errorMessage);
    }
    showLook();
}

void InlineField::showLook()
{
    const bool valid = isValid(m_entry.get_text().raw());
    setTone(m_entry, inputTone(valid, equalsReference()));
    // The hint's line is always there, empty while the text is valid: the
    // field is centred in its row, and would jump up when the line came.
    setText(m_hint, valid ? std::string() : m_hintText);
}

bool InlineField::selectAllOnTap(GdkEventButton* event)
{
    if (event->button != GDK_BUTTON_PRIMARY) return false;
    // After GTK has placed the caret for this click: a click selects the
    // whole text, a drag or a double click keeps what it selected.
    Glib::signal_idle().connect_once(sigc::track_obj(
        [this] {
            int start = 0;
            int end = 0;
            if (!m_entry.get_selection_bounds(start, end)) m_entry.select_region(0, -1);
        },
        *this));
    return false;
}

} // namespace qel::ui
