// Main thread only.
#include "views/confirm_dialog.h"

#include "views/modal_dialog.h"

namespace qel::ui {
namespace {

constexpr int kMessageWidthChars = 60;

class ConfirmDialog : public ModalDialog<bool> {
public:
    ConfirmDialog(Gtk::Widget& over, const std::string& title, const std::string& message)
        : ModalDialog(over, title, DialogRole::Alert, false), m_message(message)
    {
        m_message.set_xalign(0.0f);
        m_message.set_line_wrap(true);
        m_message.set_line_wrap_mode(Pango::WRAP_WORD_CHAR);
        m_message.set_max_width_chars(kMessageWidthChars);
        m_message.get_style_context()->add_class("dialog-line");
        body().pack_start(m_message, Gtk::PACK_SHRINK);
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
    auto* dialog = new ConfirmDialog(over, title, message); // frees itself once closed
    dialog->open();
    return dialog->answer();
}

} // namespace qel::ui
