// UnitNameDialog: asks for a new name for the selected unit. Title "Name",
// one field "Unit Name" that starts with the initial name (as it is, even
// when it breaks the rules) and has the focus; under it the hint "Up to 15
// letters, digits, - or _", or the error while the text is not a valid name.
// Every edit is filtered (unit_name_rules.h). "Cancel", Escape and a click
// outside answer nothing; "Enter" (filled, enabled only while the text is
// valid) and the Enter key in a valid field answer the text. Main thread
// only.
#pragma once

#include "runtime/future.h"

#include <optional>
#include <string>

namespace Gtk {
class Widget;
}

namespace qel::ui {

class UnitNameDialog {
public:
    // `over`: any widget of the window the dialog belongs to.
    static Future<std::optional<std::string>> show(Gtk::Widget& over,
                                                   const std::string& initialName);
};

} // namespace qel::ui
