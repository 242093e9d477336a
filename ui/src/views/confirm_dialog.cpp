// Main thread only.
#include "views/confirm_dialog.h"

#include "views/modal_dialog.h"

namespace qel::ui {
namespace {

class ConfirmDialog : public ModalDialog<bool> {
public:
    ConfirmDialog(Gtk::Widget& over, const std::string& title, const std::string& message)
        : ModalDialog(over, title, DialogRole::Alert, false), m_message(message)
    {
        setUpLine(m_message);
        body().pack_start(m_message, Gtk::PACK_SHRINK);
        // Buttons are packed left to right into a row aligned to the end, so "Cancel" stands to
        // the left of the filled "Continue".
        addButton("Cancel", ButtonKind::Text, [this] { finish(false); });
        addButton("Continue", ButtonKind::Primary, [this] { finish(true); });
    }

private:
    Gtk::Label m_message;
};

} // namespace

Future<bool> showConfirmDialog(Gtk::Widget& over, const std::string& title,
                               const std::string& message)
{
    // There is no delete here: DialogWindow::close queues `delete this` on the main loop, so this
    // pointer must not be kept once the dialog has answered.
    auto* dialog = new ConfirmDialog(over, title, message); // frees itself once closed
    dialog->open();
    return dialog->answer();
}

} // namespace qel::ui
