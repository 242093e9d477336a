// Main thread only.
#include "views/unsaved_presets_dialog.h"

#include "model/preset_store.h"
#include "views/modal_dialog.h"
#include "views/presets_notices.h"
#include "views/widget_updates.h"

#include <atkmm/object.h>

namespace qel::ui {
namespace {

constexpr const char* kTitle = "Presets not saved yet";
constexpr const char* kLost = "If the program quits now, the change is lost.";
constexpr const char* kKeepWaiting = "Keep Waiting";
constexpr const char* kTryAgain = "Try Again";

class UnsavedPresetsDialog : public ModalDialog<UnsavedPresetsAnswer> {
public:
    UnsavedPresetsDialog(Gtk::Widget& over, PresetStore& store)
        : ModalDialog(over, kTitle, DialogRole::Alert, UnsavedPresetsAnswer::Stay), m_store(store),
          m_lost(kLost)
    {
        setUpLine(m_reason);
        setUpLine(m_lost);
        body().pack_start(m_reason, Gtk::PACK_SHRINK);
        body().pack_start(m_lost, Gtk::PACK_SHRINK);
        addButton("Quit Without Saving", ButtonKind::Text,
                  [this] { finish(UnsavedPresetsAnswer::QuitWithoutSaving); });
        m_wait = &addButton(kKeepWaiting, ButtonKind::Primary,
                            [this] { finish(UnsavedPresetsAnswer::KeepWaiting); });
        m_storeChanged = m_store.onChange([this] { refresh(); });
        refresh();
    }

    Gtk::Widget* defaultFocus() { return m_wait; }

private:
    // Says why the change waits, as it is now; once it has reached the file
    // there is nothing left to ask.
    void refresh()
    {
        const PresetSaveState state = m_store.saveState();
        if (state == PresetSaveState::Saved) {
            finish(UnsavedPresetsAnswer::Saved);
            return;
        }
        setText(m_reason, unsavedReason(state, m_store.saveFailure()));
        const std::string wait = state == PresetSaveState::Failed ? kTryAgain : kKeepWaiting;
        if (m_wait->get_label() != wait) {
            m_wait->set_label(wait);
            m_wait->get_accessible()->set_name(wait);
        }
    }

    PresetStore& m_store;
    Gtk::Label m_reason;
    Gtk::Label m_lost;
    Gtk::Button* m_wait = nullptr;
    Subscription m_storeChanged;
};

} // namespace

Future<UnsavedPresetsAnswer> showUnsavedPresetsDialog(Gtk::Widget& over, PresetStore& store)
{
    auto* dialog = new UnsavedPresetsDialog(over, store); // frees itself once closed
    dialog->open(dialog->defaultFocus());
    return dialog->answer();
}

} // namespace qel::ui
