// showConfirmDialog: asks before going on. The title, the message and two
// buttons: "Cancel" answers false, "Continue" (filled) true; Escape and a
// click outside count as false. Main thread only.
#pragma once

#include "runtime/future.h"

#include <string>

namespace Gtk {
class Widget;
}

namespace qel::ui {

// `over`: any widget of the window the dialog belongs to.
Future<bool> showConfirmDialog(Gtk::Widget& over, const std::string& title,
                               const std::string& message);

} // namespace qel::ui
