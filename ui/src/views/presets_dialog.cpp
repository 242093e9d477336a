// Main thread only.
#include "views/presets_dialog.h"

#include "model/app_state.h"
#include "model/preset_store.h"
#include "views/confirm_dialog.h"
#include "views/message_dialog.h"
#include "views/modal_dialog.h"
#include "views/preset_list.h"
#include "views/presets_dialog_rules.h"
#include "views/presets_notices.h"
#include "views/snack_bar.h"
#include "views/widget_updates.h"

#include <atkmm/object.h>
#include <gtkmm/entry.h>
#include <memory>

namespace qel::ui {
namespace {

constexpr const char* kTitle = "Presets";
constexpr const char* kCloseName = "Close";
constexpr const char* kNewNameLabel = "New Preset Name";
constexpr const char* kNameLabel = "Preset Name";
constexpr const char* kReservedError = "This name is reserved for the built-in preset";
constexpr const char* kStoredIn = "Stored in ";
constexpr const char* kNotStored =
    "Not stored in a file: there is no folder for this program's data (set HOME)";
constexpr const char* kDeleteTitle = "Delete preset";
constexpr const char* kNotSavedTitle = "Preset not saved";

// A symbolic icon of the icon theme (the project installs one that has it).
constexpr const char* kCloseIcon = "window-close-symbolic";

constexpr int kContentWidth = 420;
constexpr int kListMaxHeight = 280;

// A line of text about the file: selectable, never a Tab stop, and wrapped
// at the content's width rather than widening the dialog.
void setUpNote(Gtk::Label& label, Pango::WrapMode wrapMode)
{
    label.set_xalign(0.0f);
    label.set_line_wrap(true);
    label.set_line_wrap_mode(wrapMode);
    label.set_max_width_chars(1);
    label.set_selectable(true);
    label.set_can_focus(false);
}

std::string inQuotes(const std::string& name)
{
    return "\"" + name + "\"";
}

class Dialog : public ModalDialog<std::vector<std::string>> {
public:
    Dialog(Gtk::Widget& over, AppState& state, PresetStore& store, SnackBar& snackBar)
        : ModalDialog(over, kTitle, DialogRole::Dialog, std::vector<std::string>{}), m_state(state),
          m_store(store), m_snackBar(snackBar),
          m_list(kListMaxHeight, [this](PresetSelection value) { choose(value); }),
          m_fieldFoot(Gtk::ORIENTATION_HORIZONTAL, 8)
    {
        buildTitleRow();
        buildNotice();
        buildList();
        buildNameField();
        buildButtons();
        body().set_size_request(kContentWidth, -1);
        body().get_style_context()->add_class("presets-body");
        // A dialog over a page that has gone has nothing left to act on.
        m_overGone = over.signal_unrealize().connect(sigc::mem_fun(*this, &Dialog::dismiss));
        // Saves bring the file's list back, presets from elsewhere included.
        m_storeChanged = m_store.onChange([this] { onListChanged(); });
        refresh();
    }

    ~Dialog() override { m_overGone.disconnect(); }

    Gtk::Widget* defaultFocus() { return &m_field; }

private:
    using Lifetime = std::weak_ptr<const bool>;

    // ---- Building ----------------------------------------------------------

    void buildTitleRow()
    {
        m_close.set_image_from_icon_name(kCloseIcon, Gtk::ICON_SIZE_BUTTON);
        m_close.set_relief(Gtk::RELIEF_NONE);
        m_close.set_valign(Gtk::ALIGN_CENTER);
        m_close.set_tooltip_text(kCloseName);
        m_close.get_accessible()->set_name(kCloseName);
        m_close.get_style_context()->add_class("dialog-close");
        m_close.signal_clicked().connect([this] { finish(std::vector<std::string>{}); });
        titleRow().pack_end(m_close, Gtk::PACK_SHRINK);
    }

    // What there is to know about the presets file: said before anything is
    // stored, and after a save that did more than store.
    void buildNotice()
    {
        setUpNote(m_notice, Pango::WRAP_WORD_CHAR);
        m_notice.set_no_show_all(true);
        m_notice.get_style_context()->add_class("presets-notice");
        body().pack_start(m_notice, Gtk::PACK_SHRINK);
    }

    void buildList() { body().pack_start(m_list, Gtk::PACK_EXPAND_WIDGET); }

    void buildNameField()
    {
        m_caption.set_xalign(0.0f);
        m_caption.get_style_context()->add_class("field-caption");
        m_field.set_max_length(static_cast<int>(kPresetNameMaxLength));
        m_field.set_activates_default(false);
        m_field.signal_changed().connect([this] {
            if (!m_settingField) m_nameAsChosen = false;
            refresh();
        });
        m_field.signal_activate().connect([this] { store(); });

        m_error.set_xalign(0.0f);
        m_error.set_line_wrap(true);
        m_error.get_style_context()->add_class("field-hint");
        m_error.get_style_context()->add_class("invalid");
        m_error.set_no_show_all(true);
        m_counter.set_xalign(1.0f);
        m_counter.set_valign(Gtk::ALIGN_START);
        m_counter.get_style_context()->add_class("field-hint");
        m_fieldFoot.pack_start(m_error, Gtk::PACK_EXPAND_WIDGET);
        m_fieldFoot.pack_end(m_counter, Gtk::PACK_SHRINK);

        const std::string& path = m_store.path();
        m_storedIn.set_text(path.empty() ? kNotStored : kStoredIn + path);
        setUpNote(m_storedIn, Pango::WRAP_CHAR);
        m_storedIn.get_style_context()->add_class("presets-location");

        body().pack_start(m_caption, Gtk::PACK_SHRINK);
        body().pack_start(m_field, Gtk::PACK_SHRINK);
        body().pack_start(m_fieldFoot, Gtk::PACK_SHRINK);
        body().pack_start(m_storedIn, Gtk::PACK_SHRINK);
    }

    void buildButtons()
    {
        m_delete = &addButton("Delete", ButtonKind::Text, [this] { detach(remove()); });
        m_recall = &addButton("Recall", ButtonKind::Text, [this] { recall(); });
        m_storeButton = &addButton("Store", ButtonKind::Primary, [this] { store(); });
    }

    // ---- Showing the state -------------------------------------------------

    // Brings every part up to date with the selection, the name and the
    // store's list.
    void refresh()
    {
        m_list.setPresets(m_store.presets());
        m_list.choose(m_selection);
        std::string notice =
            m_store.loadProblem().clean() ? m_saveNotice : loadNotice(m_store.loadProblem());
        if (m_store.saveState() == PresetSaveState::WaitingForLock)
            notice = notice.empty() ? kWaitingForLock : kWaitingForLock + ("\n" + notice);
        setText(m_notice, notice);
        setShown(m_notice, !notice.empty());

        const std::string name = m_field.get_text().raw();
        const bool builtIn = m_selection == kBuiltInPreset;
        const std::string label = m_selection < 0 ? kNewNameLabel : kNameLabel;
        setText(m_caption, label);
        if (m_field.get_accessible()->get_name().raw() != label)
            m_field.get_accessible()->set_name(label);
        m_field.set_sensitive(!builtIn);

        const bool reserved = !builtIn && isReservedPresetName(name);
        setText(m_error, kReservedError);
        setShown(m_error, reserved);
        setStyleClass(m_field, "field-error", reserved);
        setText(m_counter, std::to_string(m_field.get_text_length()) + "/" +
                               std::to_string(kPresetNameMaxLength));

        const PresetActions actions = presetActions(m_selection, name);
        m_delete->set_sensitive(actions.remove);
        m_recall->set_sensitive(actions.recall);
        m_storeButton->set_sensitive(actions.store);
    }

    // The store's list changed under the selection: the chosen preset is
    // found again where it is now; when it has gone, "New Preset" is chosen,
    // and the name stays for the user to store again.
    void onListChanged()
    {
        if (m_selection >= 0) {
            const std::vector<Preset>& presets = m_store.presets();
            const auto index = static_cast<std::size_t>(m_selection);
            if (index >= presets.size() || presets[index] != m_chosen) {
                const auto found = std::find(presets.begin(), presets.end(), m_chosen);
                m_selection = found == presets.end()
                                  ? kNewPreset
                                  : static_cast<PresetSelection>(found - presets.begin());
                m_nameAsChosen = m_nameAsChosen && m_selection >= 0;
            }
        }
        refresh();
    }

    // The user chose an entry: it replaces the name.
    void choose(PresetSelection value)
    {
        m_selection = value;
        std::string name;
        if (value == kBuiltInPreset) {
            name = kBuiltInPresetName;
        } else if (value >= 0) {
            m_chosen = m_store.presets().at(static_cast<std::size_t>(value));
            name = visiblePresetName(m_chosen.name);
        }
        setFieldText(name);
        m_nameAsChosen = true;
        refresh();
    }

    void setFieldText(const std::string& text)
    {
        m_settingField = true;
        if (m_field.get_text().raw() != text) m_field.set_text(text);
        m_settingField = false;
    }

    // ---- Acting --------------------------------------------------------------

    void store()
    {
        const std::string typed = m_field.get_text().raw();
        if (!presetActions(m_selection, typed).store) return;
        // A chosen preset's name that the user left alone is kept exactly,
        // control characters and all, though the field shows them as
        // symbols.
        const std::string name =
            m_selection >= 0 && m_nameAsChosen ? m_chosen.name : trimmedPresetName(typed);
        m_chosen = Preset{name, PresetSettings(m_state.edited().toJson())};
        // Chosen before the store changes its list, which this dialog hears
        // of at once.
        const PresetSelection replaced = m_selection;
        if (replaced == kNewPreset)
            m_selection = static_cast<PresetSelection>(m_store.presets().size());
        Future<PresetSaveReport> saved =
            replaced == kNewPreset ? m_store.add(m_chosen)
                                   : m_store.replace(static_cast<std::size_t>(replaced), m_chosen);
        setFieldText(visiblePresetName(name));
        m_nameAsChosen = true;
        refresh();
        detach(tell(std::move(saved), name));
    }

    Future<void> remove()
    {
        if (m_selection < 0) co_return;
        const Lifetime lifetime = m_alive;
        const std::string message = "Delete " + inQuotes(visiblePresetName(m_chosen.name)) + "?";
        const bool confirmed = co_await showConfirmDialog(*this, kDeleteTitle, message);
        // The list may have changed meanwhile; the selection follows the
        // preset the question named.
        if (!confirmed || !isOpen(lifetime, this) || m_selection < 0) co_return;
        const auto index = static_cast<std::size_t>(m_selection);
        m_selection = kNewPreset;
        Future<PresetSaveReport> saved = m_store.remove(index);
        setFieldText("");
        refresh();
        focusInPlaceOfDeleted(index);
        co_await tell(std::move(saved), std::nullopt);
    }

    // The Delete button, which had the focus, is disabled after a delete:
    // the focus goes to the entry that took the deleted one's place (the
    // next preset, else "New Preset"), so that the keys act on the list
    // where the user was.
    void focusInPlaceOfDeleted(std::size_t index)
    {
        m_list.focusEntry(index < m_store.presets().size() ? static_cast<PresetSelection>(index)
                                                           : kNewPreset);
    }

    void recall()
    {
        if (!presetActions(m_selection, m_field.get_text().raw()).recall) return;
        // The built-in entry's object has no charge, so the edited charge
        // stays as it was.
        const Json settings =
            m_selection == kBuiltInPreset
                ? EditedSettings::fromBridge(m_state.factoryDefaults(), m_state.rfModeEnabled())
                      .toJson()
                : m_store.presets().at(static_cast<std::size_t>(m_selection)).settings.toJson();
        finish(m_state.applyPreset(settings));
    }

    // Waits for a change's save; then announces a stored preset and tells
    // what else the save did, or says why it failed, while the dialog is
    // open.
    Future<void> tell(Future<PresetSaveReport> saving, std::optional<std::string> stored)
    {
        const Lifetime lifetime = m_alive;
        const PresetSaveReport report = co_await std::move(saving);
        // Nobody is left to tell in this dialog: a failure then goes where
        // every unawaited failure goes.
        if (!isOpen(lifetime, this)) {
            if (report.failure) std::rethrow_exception(report.failure);
            co_return;
        }
        m_saveNotice = savedNotice(report);
        refresh();
        if (report.failure) {
            detach(showMessageDialog(*this, kNotSavedTitle, notSavedLines(report.failure)));
        } else if (stored) {
            m_snackBar.showNote("Saved preset " + inQuotes(visiblePresetName(*stored)));
        }
    }

    // After an await: the dialog still exists and is still open. Static, so
    // that nothing is called on a dialog that is gone (a save may come back
    // after the dialog was closed and deleted).
    static bool isOpen(const Lifetime& lifetime, const Dialog* dialog)
    {
        return !lifetime.expired() && !dialog->isClosed();
    }

    AppState& m_state;
    PresetStore& m_store;
    SnackBar& m_snackBar;
    PresetSelection m_selection = kNewPreset;
    // The stored preset chosen, as it was when chosen or stored: it is found
    // again by its value when the list changes.
    Preset m_chosen;
    // The field holds the chosen preset's name as chosen, not yet edited.
    bool m_nameAsChosen = false;
    bool m_settingField = false;
    std::string m_saveNotice;

    Gtk::Button m_close;
    Gtk::Label m_notice;
    PresetList m_list;
    Gtk::Label m_caption;
    Gtk::Entry m_field;
    Gtk::Box m_fieldFoot;
    Gtk::Label m_error;
    Gtk::Label m_counter;
    Gtk::Label m_storedIn;
    Gtk::Button* m_delete = nullptr;
    Gtk::Button* m_recall = nullptr;
    Gtk::Button* m_storeButton = nullptr;

    sigc::connection m_overGone;
    Subscription m_storeChanged;
    // Expires with this dialog; its coroutines hold it weakly.
    std::shared_ptr<const bool> m_alive = std::make_shared<const bool>(true);
};

} // namespace

Future<std::vector<std::string>> PresetsDialog::show(Gtk::Widget& over, AppState& state,
                                                     PresetStore& store, SnackBar& snackBar)
{
    auto* dialog = new Dialog(over, state, store, snackBar); // frees itself once closed
    dialog->open(dialog->defaultFocus());
    return dialog->answer();
}

} // namespace qel::ui
