// The two alerts of a close that waits for the presets to reach the presets
// file (presets_quit_guard.h). Both say why the last change waits (another
// program holds the file's lock, a save takes long, a save failed),
// following the store as it changes, and both answer by themselves, Saved,
// as soon as every change has reached the file.
//
// showUnsavedPresetsDialog asks: titled "Presets not saved yet", it says that
// quitting now loses the change and offers "Quit Without Saving" and "Keep
// Waiting" (filled; "Try Again" after a failure, which saves the pending
// change again). Escape and a click outside answer Stay: the program does
// not quit.
//
// showClosingNotice tells, once the user chose to wait: "Closing once the
// presets are saved…", with "Quit Without Saving" and "Don't Quit" (filled),
// which answers Stay, as Escape and a click outside do. A save that fails
// meanwhile ends it (SaveFailed), so that the user is asked again. It is
// modal, so no new work starts in the window while it waits.
//
// Main thread only.
#pragma once

#include "runtime/future.h"

namespace Gtk {
class Widget;
}

namespace qel::ui {

class PresetStore;

enum class UnsavedPresetsAnswer {
    Saved,             // every change reached the file meanwhile
    SaveFailed,        // the notice only: a save failed while it waited
    KeepWaiting,       // the question only: quit once saved (after trying a failed save again)
    QuitWithoutSaving, // quit now; the change is lost
    Stay,              // dismissed, or "Don't Quit": do not quit
};

// `over`: any widget of the window the alert belongs to. The store outlives
// the alert.
Future<UnsavedPresetsAnswer> showUnsavedPresetsDialog(Gtk::Widget& over, PresetStore& store);
Future<UnsavedPresetsAnswer> showClosingNotice(Gtk::Widget& over, PresetStore& store);

} // namespace qel::ui
