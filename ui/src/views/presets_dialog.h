// PresetsDialog: stores, recalls and deletes the user's named presets.
// Title "Presets" with a close button (×, named "Close") at the right end
// of its title row; a notice about the presets file when there is one to
// give; the list of entries (PresetList: "factory_defaults", the stored
// presets, "New Preset"); the name field ("New Preset Name" while the
// built-in entry or "New Preset" is chosen, else "Preset Name"; at most 32
// characters, with a counter; disabled for the built-in entry; an error
// for the reserved name); "Stored in" and the presets file's full path;
// and the buttons Delete, Recall and Store (filled). The rules for the
// name and the buttons are in presets_dialog_rules.h, its texts about the
// file in presets_notices.h.
//
// It opens with "New Preset" chosen and an empty name, and with the notice
// of a file that did not load whole (naming the backup that will keep it).
// Store and Delete change the store's list at once, and the store saves
// the change on top of what the file holds by then; the list then shows
// the file's presets, those from elsewhere included, with the notice
// saying so, and the chosen preset stays chosen where it now stands. While
// a save waits for another program that holds the file's lock, the notice
// says that too. After a delete, "New Preset" is chosen and the entry that
// took the deleted one's place has the keyboard focus. A stored preset is
// announced by the snack bar for as long as the dialog is open. A save that
// fails leaves the dialog usable, keeps the change in the list and says so
// in a message dialog "Preset not saved" with the file's path and the
// reason; once the dialog has closed, such a failure goes to the handler of
// uncaught errors instead. Recall applies the chosen settings to the
// AppState and closes the dialog.
//
// The close button, Escape and a click outside close it with no effect,
// and so does the page it opened over going away. Main thread only.
#pragma once

#include "runtime/future.h"

#include <string>
#include <vector>

namespace Gtk {
class Widget;
}

namespace qel::ui {

class AppState;
class PresetStore;
class SnackBar;

class PresetsDialog {
public:
    // `over`: a widget of the window the dialog belongs to. The state, the
    // store and the snack bar outlive the dialog or `over`, whichever goes
    // first. The answer, once the dialog has closed: the keys of a recalled
    // preset that were not usable (empty when nothing was recalled or every
    // key was usable).
    static Future<std::vector<std::string>> show(Gtk::Widget& over, AppState& state,
                                                 PresetStore& store, SnackBar& snackBar);
};

} // namespace qel::ui
