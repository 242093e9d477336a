// Main thread only.
#include "views/unit_name_dialog.h"

#include "views/blocked_signal.h"
#include "views/entry_filter.h"
#include "views/modal_dialog.h"
#include "views/tone.h"
#include "views/unit_name_rules.h"
#include "views/widget_updates.h"

#include <gtkmm/entry.h>

namespace qel::ui {
namespace {

constexpr const char* kTitle = "Name";
constexpr const char* kFieldName = "Unit Name";
constexpr const char* kHint = "Up to 15 letters, digits, - or _";
constexpr const char* kError = "Enter 1 to 15 letters, digits, - or _";
constexpr int kFieldWidthChars = 24;

// The answer is the accepted name, or nullopt, which is the default given to ModalDialog and also
// what Cancel finishes with.
class NameDialog : public ModalDialog<std::optional<std::string>> {
public:
    NameDialog(Gtk::Widget& over, const std::string& initialName)
        : ModalDialog(over, kTitle, DialogRole::Dialog, std::nullopt), m_caption(kFieldName),
          m_filter(m_field, kUnitNameMaxLength, filterUnitNameInput), m_hint(kHint)
    {
        m_caption.set_xalign(0.0f);
        m_caption.get_style_context()->add_class("field-caption");
        m_hint.set_xalign(0.0f);
        m_hint.get_style_context()->add_class("field-hint");

        m_field.get_accessible()->set_name(kFieldName);
        m_field.set_width_chars(kFieldWidthChars);
        {
            // Not filtered: the name as the unit has it.
            BlockedSignal unfiltered(m_filter.bypass());
            // The block lasts only for this set_text, so every later edit goes through
            // filterUnitNameInput.
            m_field.set_text(initialName);
        }
        // Connected after the initial text is set, so re-checking runs only on the user's edits;
        // the first check is the explicit call at the end of the constructor.
        m_field.signal_changed().connect([this] { showValidity(); });
        m_field.signal_activate().connect([this] { enterIfValid(); });

        body().pack_start(m_caption, Gtk::PACK_SHRINK);
        body().pack_start(m_field, Gtk::PACK_SHRINK);
        body().pack_start(m_hint, Gtk::PACK_SHRINK);
        addButton("Cancel", ButtonKind::Text, [this] { finish(std::nullopt); });
        // m_enter is null until addButton returns, which is why showValidity checks it before
        // touching the button.
        m_enter = &addButton("Enter", ButtonKind::Primary, [this] { enterIfValid(); });
        // Styles the initial text at once. For example, an empty initial name shows the error hint
        // and leaves Enter disabled.
        showValidity();
    }

    Gtk::Widget* defaultFocus() { return &m_field; }

private:
    void showValidity()
    {
        // For example, "Stage-2" is valid, while an empty text or one with 16 characters is not.
        const bool valid = isValidUnitName(m_field.get_text().raw());
        setText(m_hint, valid ? kHint : kError);
        setTone(m_hint, valid ? Tone::Plain : Tone::Invalid);
        setStyleClass(m_field, "field-error", !valid);
        if (m_enter != nullptr) m_enter->set_sensitive(valid);
    }

    // Both the Enter button and the field's activate signal end here, so an invalid text never
    // finishes the dialog, even when the key is pressed while the button is disabled.
    void enterIfValid()
    {
        const std::string text = m_field.get_text().raw();
        if (isValidUnitName(text)) finish(text);
    }

    Gtk::Label m_caption;
    Gtk::Entry m_field;
    EntryFilter m_filter;
    Gtk::Label m_hint;
    Gtk::Button* m_enter = nullptr;
};

} // namespace

Future<std::optional<std::string>> UnitNameDialog::show(Gtk::Widget& over,
                                                        const std::string& initialName)
{
    auto* dialog = new NameDialog(over, initialName); // frees itself once closed
    dialog->open(dialog->defaultFocus());
    return dialog->answer();
}

} // namespace qel::ui
