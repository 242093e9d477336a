// Main thread only.
#include "views/drop_down.h"

namespace qel::ui {

// Not handled, and GtkComboBox's own handler never runs: GTK hands the event
// on to the drop-down's parents, up to the page's scrolled window.
bool DropDown::on_scroll_event(GdkEventScroll*)
{
    return false;
}

} // namespace qel::ui
