// Main thread only.
#include "views/frequency_dialog.h"

#include "views/blocked_signal.h"
#include "views/entry_filter.h"
#include "views/format_mhz.h"
#include "views/frequency_rules.h"
#include "views/modal_dialog.h"
#include "views/tone.h"
#include "views/widget_updates.h"

#include <gdk/gdkkeysyms.h>
#include <gtkmm/entry.h>

namespace qel::ui {
namespace {

constexpr const char* kTitle = "Enter Frequency";
constexpr const char* kFieldName = "Frequency (MHz)";
constexpr int kFieldWidthChars = 12;

// Only a bare Up or Down, from the main keys or the keypad, becomes a step. With Shift, Control or
// Mod1 held, or for any other key, it gives none, and the key goes on to the entry's own handler.
std::optional<Step> arrowStep(const GdkEventKey& event)
{
    constexpr auto kModifiers = GDK_SHIFT_MASK | GDK_CONTROL_MASK | GDK_MOD1_MASK;
    if ((event.state & kModifiers) != 0) return std::nullopt;
    switch (event.keyval) {
    case GDK_KEY_Up:
    case GDK_KEY_KP_Up:
        return Step::Up;
    case GDK_KEY_Down:
    case GDK_KEY_KP_Down:
        return Step::Down;
    default:
        return std::nullopt;
    }
}

// The answer is the frequency in kHz, or nullopt when the dialog is left without one; nullopt is
// also the default handed to ModalDialog.
class EnterFrequencyDialog : public ModalDialog<std::optional<std::int64_t>> {
public:
    EnterFrequencyDialog(Gtk::Widget& over, std::int64_t start, std::int64_t low, std::int64_t high)
        : ModalDialog(over, kTitle, DialogRole::Dialog, std::nullopt), m_start(start), m_low(low),
          m_high(high), m_caption(kFieldName),
          m_filter(m_field, kFrequencyInputMaxLength, filterFrequencyInput)
    {
        m_caption.set_xalign(0.0f);
        m_caption.get_style_context()->add_class("field-caption");
        m_error.set_xalign(0.0f);
        m_error.get_style_context()->add_class("field-hint");

        m_field.get_accessible()->set_name(kFieldName);
        m_field.set_width_chars(kFieldWidthChars);
        m_field.set_input_purpose(Gtk::INPUT_PURPOSE_NUMBER);
        // Set through setFieldText, so the starting text goes past the filter and is not cut to
        // seven characters.
        setFieldText(formatMhz(start));
        // Every change re-checks the text, so the error line, the field's error style and the
        // Enter button follow each keystroke.
        m_field.signal_changed().connect([this] { showValidity(); });
        // The Enter key takes the same path as the button: invalid text leaves the dialog open
        // with its error showing.
        m_field.signal_activate().connect([this] { enterIfValid(); });
        // Before the entry's own handler, which would move the focus to the
        // buttons on Up and Down.
        m_field.signal_key_press_event().connect(
            [this](GdkEventKey* event) { return stepOnArrow(*event); }, false);

        body().pack_start(m_caption, Gtk::PACK_SHRINK);
        body().pack_start(m_field, Gtk::PACK_SHRINK);
        body().pack_start(m_error, Gtk::PACK_SHRINK);
        addButton("Cancel", ButtonKind::Text, [this] { finish(std::nullopt); });
        // Kept so that showValidity can enable or disable it; calls made before this point find it
        // null and skip that step.
        m_enter = &addButton("Enter", ButtonKind::Primary, [this] { enterIfValid(); });
        // Runs once the button exists, so the starting text already sets the error line and
        // whether Enter is enabled.
        showValidity();
    }

    void openWithTextSelected()
    {
        // Selecting everything after opening with the field focused lets the first key typed
        // replace the starting frequency.
        open(&m_field);
        m_field.select_region(0, -1);
    }

private:
    // Text set from here is already a frequency's form: it is not filtered
    // (a starting value of eight characters or more shows whole).
    void setFieldText(const std::string& text)
    {
        BlockedSignal blocked(m_filter.bypass());
        m_field.set_text(text);
    }

    // Returns true for Up and Down even when no step is possible, such as with an empty range, so
    // the entry never moves the focus on those keys. Example: text "216.027" and Up gives 216025 +
    // 5 = 216030, shown as its MHz text.
    bool stepOnArrow(const GdkEventKey& event)
    {
        const std::optional<Step> step = arrowStep(event);
        if (!step) return false;
        const std::optional<std::int64_t> next =
            steppedFrequency(m_field.get_text().raw(), m_start, m_low, m_high, *step);
        if (next) {
            setFieldText(formatMhz(*next));
            // Puts the caret at the end of the replaced text.
            m_field.set_position(-1);
        }
        return true;
    }

    void showValidity()
    {
        const std::optional<std::string> error =
            frequencyError(m_field.get_text().raw(), m_low, m_high);
        setText(m_error, error.value_or(""));
        setTone(m_error, error ? Tone::Invalid : Tone::Plain);
        setStyleClass(m_field, "field-error", error.has_value());
        if (m_enter != nullptr) m_enter->set_sensitive(!error);
    }

    void enterIfValid()
    {
        const std::string text = m_field.get_text().raw();
        // Checked again here because activation reaches this even when the Enter button is
        // disabled.
        if (frequencyError(text, m_low, m_high)) return;
        // parseMhz has a value here, because frequencyError gives none only after parsing has
        // succeeded.
        finish(parseMhz(text));
    }

    const std::int64_t m_start;
    const std::int64_t m_low;
    const std::int64_t m_high;
    Gtk::Label m_caption;
    Gtk::Entry m_field;
    Gtk::Label m_error;
    Gtk::Button* m_enter = nullptr;
    // Declared after m_field, so the entry already exists when the filter is constructed around
    // it.
    EntryFilter m_filter;
};

} // namespace

Future<std::optional<std::int64_t>> FrequencyDialog::show(Gtk::Widget& over, std::int64_t startKhz,
                                                          std::int64_t lowKhz, std::int64_t highKhz)
{
    auto* dialog = new EnterFrequencyDialog(over, startKhz, lowKhz, highKhz); // frees itself
    dialog->openWithTextSelected();
    return dialog->answer();
}

} // namespace qel::ui
