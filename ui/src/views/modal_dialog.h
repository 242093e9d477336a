// ModalDialog<T>: a DialogWindow that answers with a T through a future:
// finish(value) closes the dialog and then completes the future once (so
// whoever awaits it may open the next dialog at once); dismissing gives the
// answer for "no result" chosen by the dialog (nothing, false, ...).
//
// A dialog is shown by a function of its own that makes it with new, calls
// open() and returns answer(), for example:
//
//     Future<bool> showConfirmDialog(Gtk::Widget& over, ...)
//     {
//         auto* dialog = new ConfirmDialog(over, ...);  // frees itself
//         dialog->open();
//         return dialog->answer();
//     }
//
// Main thread only.
#pragma once

#include "runtime/future.h"
#include "views/dialog_window.h"

#include <utility>

namespace qel::ui {

template <typename T>
class ModalDialog : public DialogWindow {
public:
    using Answer = detail::Stored<T>;

    Future<T> answer() const { return m_answer.future(); }

protected:
    ModalDialog(Gtk::Widget& over, const std::string& title, DialogRole role, Answer whenDismissed)
        : DialogWindow(over, title, role), m_whenDismissed(std::move(whenDismissed))
    {
    }

    // Closes the dialog with this answer; later answers are ignored.
    void finish(Answer value)
    {
        if (isClosed()) return;
        close();
        m_answer.complete(std::move(value));
    }

    void dismiss() override { finish(m_whenDismissed); }

private:
    Completer<T> m_answer;
    Answer m_whenDismissed;
};

} // namespace qel::ui
