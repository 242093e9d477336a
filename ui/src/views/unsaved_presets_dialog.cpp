// Main thread only.
#include "views/unsaved_presets_dialog.h"

#include "model/preset_store.h"
#include "views/modal_dialog.h"
#include "views/presets_notices.h"
#include "views/widget_updates.h"

#include <atkmm/object.h>

namespace qel::ui {
namespace {

constexpr const char* kQuestionTitle = "Presets not saved yet";
constexpr const char* kNoticeTitle = "Closing once the presets are saved\u2026";
constexpr const char* kLost = "If the program quits now, the change is lost.";
constexpr const char* kQuitWithoutSaving = "Quit Without Saving";
constexpr const char* kKeepWaiting = "Keep Waiting";
constexpr const char* kTryAgain = "Try Again";
constexpr const char* kDontQuit = "Don't Quit";

// Question shows an extra "change is lost" line and a main button that reads Keep Waiting or Try
// Again. Notice has Don't Quit as its main button. Both offer Quit Without Saving.
enum class AlertKind {
    Question, // "Presets not saved yet"
    Notice,   // "Closing once the presets are saved…"
};

// Stay is the default answer handed to ModalDialog.
class UnsavedPresetsAlert : public ModalDialog<UnsavedPresetsAnswer> {
public:
    UnsavedPresetsAlert(Gtk::Widget& over, PresetStore& store, AlertKind kind)
        : ModalDialog(over, kind == AlertKind::Question ? kQuestionTitle : kNoticeTitle,
                      DialogRole::Alert, UnsavedPresetsAnswer::Stay),
          m_store(store), m_kind(kind)
    {
        setUpLine(m_reason);
        body().pack_start(m_reason, Gtk::PACK_SHRINK);
        addButton(kQuitWithoutSaving, ButtonKind::Text,
                  [this] { finish(UnsavedPresetsAnswer::QuitWithoutSaving); });
        if (m_kind == AlertKind::Question) {
            m_lost.set_text(kLost);
            setUpLine(m_lost);
            body().pack_start(m_lost, Gtk::PACK_SHRINK);
            // m_main keeps the primary button for the initial focus and for relabelling in
            // setMainLabel.
            m_main = &addButton(kKeepWaiting, ButtonKind::Primary,
                                [this] { finish(UnsavedPresetsAnswer::KeepWaiting); });
        } else {
            m_main = &addButton(kDontQuit, ButtonKind::Primary,
                                [this] { finish(UnsavedPresetsAnswer::Stay); });
        }
        // The subscription is held for the alert's lifetime, so every store change re-runs
        // refresh.
        m_storeChanged = m_store.onChange([this] { refresh(); });
        // If the store is already saved, this finishes with Saved at once, before showAlert calls
        // open.
        refresh();
    }

    Gtk::Widget* defaultFocus() { return m_main; }

private:
    // Says why the change waits, as it is now. Once it has reached the file
    // there is nothing left to ask or to tell; a failure is asked about.
    void refresh()
    {
        // Saved ends either kind with Saved. Failed ends a Notice with SaveFailed, but keeps a
        // Question open with "Try Again". Any other state shows its reason with "Keep Waiting".
        const PresetSaveState state = m_store.saveState();
        if (state == PresetSaveState::Saved) {
            finish(UnsavedPresetsAnswer::Saved);
            return;
        }
        if (state == PresetSaveState::Failed && m_kind == AlertKind::Notice) {
            finish(UnsavedPresetsAnswer::SaveFailed);
            return;
        }
        setText(m_reason, unsavedReason(state, m_store.saveFailure()));
        if (m_kind == AlertKind::Question)
            setMainLabel(state == PresetSaveState::Failed ? kTryAgain : kKeepWaiting);
    }

    // m_main is set in the constructor before the first refresh, so it is never null here.
    // Returning early when the label is unchanged skips redundant updates.
    void setMainLabel(const std::string& label)
    {
        if (m_main->get_label() == label) return;
        m_main->set_label(label);
        // Kept in step with the visible label, so a screen reader announces "Try Again" rather
        // than the old text.
        m_main->get_accessible()->set_name(label);
    }

    PresetStore& m_store;
    const AlertKind m_kind;
    Gtk::Label m_reason;
    Gtk::Label m_lost;
    Gtk::Button* m_main = nullptr;
    Subscription m_storeChanged;
};

// Shared by both entry points; the kind picks the title, the lines and the main button.
Future<UnsavedPresetsAnswer> showAlert(Gtk::Widget& over, PresetStore& store, AlertKind kind)
{
    auto* alert = new UnsavedPresetsAlert(over, store, kind); // frees itself once closed
    alert->open(alert->defaultFocus());
    return alert->answer();
}

} // namespace

Future<UnsavedPresetsAnswer> showUnsavedPresetsDialog(Gtk::Widget& over, PresetStore& store)
{
    return showAlert(over, store, AlertKind::Question);
}

Future<UnsavedPresetsAnswer> showClosingNotice(Gtk::Widget& over, PresetStore& store)
{
    return showAlert(over, store, AlertKind::Notice);
}

} // namespace qel::ui
