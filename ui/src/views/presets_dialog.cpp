// Main thread only.
#include "views/presets_dialog.h"

#include "model/app_state.h"
#include "model/durable_file.h"
#include "model/preset_store.h"
#include "views/blocked_signal.h"
#include "views/confirm_dialog.h"
#include "views/message_dialog.h"
#include "views/modal_dialog.h"
#include "views/presets_dialog_rules.h"
#include "views/snack_bar.h"
#include "views/widget_updates.h"

#include <atkmm/object.h>
#include <gtkmm/entry.h>
#include <gtkmm/image.h>
#include <gtkmm/radiobutton.h>
#include <gtkmm/scrolledwindow.h>
#include <memory>

namespace qel::ui {
namespace {

constexpr const char* kTitle = "Presets";
constexpr const char* kCloseName = "Close";
constexpr const char* kBuiltInSubtitle = "Built in, cannot be changed";
constexpr const char* kNewPresetTitle = "New Preset";
constexpr const char* kNewNameLabel = "New Preset Name";
constexpr const char* kNameLabel = "Preset Name";
constexpr const char* kReservedError = "This name is reserved for the built-in preset";
constexpr const char* kStoredIn = "Stored in ";
constexpr const char* kNotStored =
    "Not stored in a file: there is no folder for this program's data (set HOME)";
constexpr const char* kDeleteTitle = "Delete preset";
constexpr const char* kNotSavedTitle = "Preset not saved";
constexpr const char* kNotSavedAdvice =
    "The list keeps the change; the next store or delete that succeeds writes it to the file.";

// Symbolic icons of the icon theme (the project installs one that has them).
constexpr const char* kCloseIcon = "window-close-symbolic";
constexpr const char* kLockIcon = "changes-prevent-symbolic";

constexpr int kContentWidth = 420;
constexpr int kListMaxHeight = 280;
constexpr int kRowSpacing = 2;

std::string inQuotes(const std::string& name)
{
    return "\"" + name + "\"";
}

// What the user reads when a save failed: where and why, from the file
// operation that failed when there was one.
std::vector<std::string> notSavedLines(const std::exception_ptr& failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const FileError& error) {
        return {"Could not write " + error.path() + ": " + error.reason(), kNotSavedAdvice};
    } catch (const std::exception& error) {
        return {error.what(), kNotSavedAdvice};
    }
}

Gtk::Label* smallLabel(const std::string& text, const char* styleClass)
{
    auto* label = Gtk::make_managed<Gtk::Label>(text);
    label->set_xalign(0.0f);
    label->get_style_context()->add_class(styleClass);
    return label;
}

class Dialog : public ModalDialog<std::vector<std::string>> {
public:
    Dialog(Gtk::Widget& over, AppState& state, PresetStore& store, SnackBar& snackBar)
        : ModalDialog(over, kTitle, DialogRole::Dialog, std::vector<std::string>{}), m_state(state),
          m_store(store), m_snackBar(snackBar), m_list(Gtk::ORIENTATION_VERTICAL, kRowSpacing),
          m_storedRows(Gtk::ORIENTATION_VERTICAL, kRowSpacing),
          m_fieldFoot(Gtk::ORIENTATION_HORIZONTAL, 8)
    {
        buildTitleRow();
        buildList();
        buildNameField();
        buildButtons();
        body().set_size_request(kContentWidth, -1);
        body().get_style_context()->add_class("presets-body");
        // A dialog over a page that has gone has nothing left to act on.
        m_overGone = over.signal_unrealize().connect(sigc::mem_fun(*this, &Dialog::dismiss));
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

    void buildList()
    {
        // The built-in entry: its title over a smaller subtitle, a lock beside
        // them.
        auto* titles = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 0);
        titles->pack_start(*smallLabel(kBuiltInPresetName, "preset-title"), Gtk::PACK_SHRINK);
        titles->pack_start(*smallLabel(kBuiltInSubtitle, "preset-subtitle"), Gtk::PACK_SHRINK);
        auto* lock = Gtk::make_managed<Gtk::Image>();
        lock->set_from_icon_name(kLockIcon, Gtk::ICON_SIZE_BUTTON);
        lock->get_style_context()->add_class("preset-lock");
        auto* tile = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
        tile->pack_start(*titles, Gtk::PACK_EXPAND_WIDGET);
        tile->pack_end(*lock, Gtk::PACK_SHRINK);
        m_builtIn.add(*tile);
        m_builtIn.get_accessible()->set_name(kBuiltInPresetName);
        connectEntry(m_builtIn, kBuiltInPreset);

        m_group = m_builtIn.get_group();
        m_newPreset.set_group(m_group);
        m_newPreset.set_label(kNewPresetTitle);
        m_newPreset.get_accessible()->set_name(kNewPresetTitle);
        connectEntry(m_newPreset, kNewPreset);

        m_list.get_style_context()->add_class("presets-list");
        m_list.pack_start(m_builtIn, Gtk::PACK_SHRINK);
        m_list.pack_start(m_storedRows, Gtk::PACK_SHRINK);
        m_list.pack_start(m_newPreset, Gtk::PACK_SHRINK);

        m_scroller.set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
        m_scroller.set_propagate_natural_height(true);
        m_scroller.set_max_content_height(kListMaxHeight);
        m_scroller.add(m_list);
        m_scroller.get_style_context()->add_class("presets-scroller");
        // The chosen entry is brought into view whenever the list or its
        // window changes size (when the dialog first shows, and when an
        // entry comes or goes), never while the user scrolls: once the
        // entries have their places, and once the window has its height.
        m_list.signal_size_allocate().connect([this](Gtk::Allocation&) { revealChoice(); }, true);
        m_scroller.get_vadjustment()->signal_changed().connect([this] { revealChoice(); });
        body().pack_start(m_scroller, Gtk::PACK_EXPAND_WIDGET);
    }

    // An entry of the list chooses `value` when the user turns it on. Its
    // maker names it by its title, for screen readers.
    void connectEntry(Gtk::RadioButton& entry, PresetSelection value)
    {
        entry.get_style_context()->add_class("preset-entry");
        entry.signal_toggled().connect([this, &entry, value] {
            if (entry.get_active() && !m_settingEntries) choose(value);
        });
    }

    void buildNameField()
    {
        m_caption.set_xalign(0.0f);
        m_caption.get_style_context()->add_class("field-caption");
        m_field.set_max_length(static_cast<int>(kPresetNameMaxLength));
        m_field.set_activates_default(false);
        m_field.signal_changed().connect([this] { refresh(); });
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
        m_storedIn.set_xalign(0.0f);
        m_storedIn.set_line_wrap(true);
        m_storedIn.set_line_wrap_mode(Pango::WRAP_CHAR);
        // Wraps at the content's width rather than widening the dialog.
        m_storedIn.set_max_width_chars(1);
        m_storedIn.set_selectable(true);
        m_storedIn.set_can_focus(false);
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
        // Entries turned on or off, made or removed here are not the user's
        // choice (removing the active entry may turn on another).
        m_settingEntries = true;
        syncStoredRows();
        showChoice();
        m_settingEntries = false;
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

    // One entry per stored preset, titled with its name, found by its index.
    void syncStoredRows()
    {
        const std::vector<Preset>& presets = m_store.presets();
        while (m_rows.size() > presets.size()) {
            m_storedRows.remove(*m_rows.back());
            m_rows.pop_back();
        }
        while (m_rows.size() < presets.size()) {
            auto row = std::make_unique<Gtk::RadioButton>(m_group);
            connectEntry(*row, static_cast<PresetSelection>(m_rows.size()));
            m_storedRows.pack_start(*row, Gtk::PACK_SHRINK);
            row->show();
            m_rows.push_back(std::move(row));
        }
        for (std::size_t index = 0; index < presets.size(); ++index) {
            Gtk::RadioButton& row = *m_rows[index];
            const std::string& name = presets[index].name;
            if (row.get_label() != name) {
                row.set_label(name);
                // A name from a hand-edited file may be long; the list stays
                // as wide as the dialog.
                if (auto* text = dynamic_cast<Gtk::Label*>(row.get_child()))
                    text->set_ellipsize(Pango::ELLIPSIZE_END);
            }
            if (row.get_accessible()->get_name().raw() != name)
                row.get_accessible()->set_name(name);
        }
    }

    Gtk::RadioButton& chosenEntry()
    {
        if (m_selection == kBuiltInPreset) return m_builtIn;
        if (m_selection >= 0) return *m_rows.at(static_cast<std::size_t>(m_selection));
        return m_newPreset;
    }

    // Turns on the entry of the selection.
    void showChoice()
    {
        Gtk::RadioButton& chosen = chosenEntry();
        if (!chosen.get_active()) chosen.set_active(true);
    }

    // Scrolls the list just enough to show the chosen entry whole.
    void revealChoice()
    {
        // The list and its boxes draw on the viewport's own window, so an
        // entry's allocation is its place in the scrolled content.
        const Gtk::Allocation place = chosenEntry().get_allocation();
        if (place.get_height() <= 1) return; // not laid out yet
        m_scroller.get_vadjustment()->clamp_page(place.get_y(), place.get_y() + place.get_height());
    }

    // The user chose an entry: it replaces the name.
    void choose(PresetSelection value)
    {
        m_selection = value;
        std::string name;
        if (value == kBuiltInPreset) {
            name = kBuiltInPresetName;
        } else if (value >= 0) {
            name = m_store.presets().at(static_cast<std::size_t>(value)).name;
        }
        setFieldText(name);
        refresh();
    }

    void setFieldText(const std::string& text)
    {
        if (m_field.get_text().raw() != text) m_field.set_text(text);
    }

    // ---- Acting --------------------------------------------------------------

    void store()
    {
        const std::string typed = m_field.get_text().raw();
        if (!presetActions(m_selection, typed).store) return;
        Preset preset{trimmedPresetName(typed), m_state.edited().toJson()};
        std::vector<Preset>& presets = m_store.presets();
        if (m_selection == kNewPreset) {
            presets.push_back(preset);
            m_selection = static_cast<PresetSelection>(presets.size() - 1);
        } else {
            presets.at(static_cast<std::size_t>(m_selection)) = preset;
        }
        setFieldText(preset.name);
        refresh();
        detach(saveAndTell(preset.name));
    }

    Future<void> remove()
    {
        const PresetSelection doomed = m_selection;
        if (doomed < 0) co_return;
        const Lifetime lifetime = m_alive;
        const std::string message =
            "Delete " + inQuotes(m_store.presets().at(static_cast<std::size_t>(doomed)).name) + "?";
        const bool confirmed = co_await showConfirmDialog(*this, kDeleteTitle, message);
        if (!confirmed || !isOpen(lifetime)) co_return;
        std::vector<Preset>& presets = m_store.presets();
        if (static_cast<std::size_t>(doomed) >= presets.size()) co_return;
        presets.erase(presets.begin() + doomed);
        m_selection = kNewPreset;
        setFieldText("");
        refresh();
        co_await saveAndTell(std::nullopt);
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
                : m_store.presets().at(static_cast<std::size_t>(m_selection)).settings;
        finish(m_state.applyPreset(settings));
    }

    // Saves the store's list; then announces a stored preset, or says why
    // the save failed, while the dialog is open.
    Future<void> saveAndTell(std::optional<std::string> stored)
    {
        const Lifetime lifetime = m_alive;
        Future<void> saved = m_store.save();
        std::exception_ptr failure;
        try {
            co_await std::move(saved);
        } catch (...) {
            failure = std::current_exception();
        }
        // Nobody is left to tell in this dialog: a failure then goes where
        // every unawaited failure goes.
        if (!isOpen(lifetime)) {
            if (failure) std::rethrow_exception(failure);
            co_return;
        }
        if (failure) {
            detach(showMessageDialog(*this, kNotSavedTitle, notSavedLines(failure)));
        } else if (stored) {
            m_snackBar.showNote("Saved preset " + inQuotes(*stored));
        }
    }

    // After an await: this dialog still exists and is still open.
    bool isOpen(const Lifetime& lifetime) const { return !lifetime.expired() && !isClosed(); }

    AppState& m_state;
    PresetStore& m_store;
    SnackBar& m_snackBar;
    PresetSelection m_selection = kNewPreset;
    bool m_settingEntries = false;

    Gtk::Button m_close;
    Gtk::ScrolledWindow m_scroller;
    Gtk::Box m_list;
    Gtk::RadioButton::Group m_group;
    Gtk::RadioButton m_builtIn;
    Gtk::Box m_storedRows;
    std::vector<std::unique_ptr<Gtk::RadioButton>> m_rows;
    Gtk::RadioButton m_newPreset;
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
