// showMessageDialog: tells the user something. The title, then the lines
// one under the other (in an area that scrolls when they do not fit), and
// one button "OK". OK, Escape and a click outside close it; the future
// completes when it has closed. Main thread only.
#pragma once

#include "runtime/future.h"

#include <string>
#include <vector>

namespace Gtk {
class Widget;
}

namespace qel::ui {

// `over`: any widget of the window the dialog belongs to.
Future<void> showMessageDialog(Gtk::Widget& over, const std::string& title,
                               const std::vector<std::string>& lines);

} // namespace qel::ui
