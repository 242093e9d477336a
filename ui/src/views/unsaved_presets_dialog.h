// showUnsavedPresetsDialog: asked when the window is to close while a change
// to the presets has not reached the presets file: another program holds
// the file's lock, a save takes long, or a save failed. Titled "Presets not
// saved yet", it says why (following the store as it changes) and that
// quitting now loses the change, and offers "Quit Without Saving" and
// "Keep Waiting" (filled; "Try Again" after a failure, which saves the
// pending change again). It answers by itself, Saved, as soon as every
// change has reached the file; Escape and a click outside answer Stay: the
// program does not quit. Main thread only.
#pragma once

#include "runtime/future.h"

namespace Gtk {
class Widget;
}

namespace qel::ui {

class PresetStore;

enum class UnsavedPresetsAnswer {
    Saved,             // every change reached the file meanwhile
    KeepWaiting,       // quit once it has (after trying a failed save again)
    QuitWithoutSaving, // quit now; the change is lost
    Stay,              // dismissed: do not quit
};

// `over`: any widget of the window the dialog belongs to. The store
// outlives the dialog.
Future<UnsavedPresetsAnswer> showUnsavedPresetsDialog(Gtk::Widget& over, PresetStore& store);

} // namespace qel::ui
