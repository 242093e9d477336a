// Main thread only.
#include "views/message_dialog.h"

#include "views/modal_dialog.h"

#include <gtkmm/scrolledwindow.h>

namespace qel::ui {
namespace {

// Pixels; beyond this height the lines scroll instead of growing the dialog.
constexpr int kLinesMaxHeight = 360;

class MessageDialog : public ModalDialog<void> {
public:
    MessageDialog(Gtk::Widget& over, const std::string& title,
                  const std::vector<std::string>& lines)
        : ModalDialog(over, title, DialogRole::Alert, {}), m_lines(Gtk::ORIENTATION_VERTICAL, 6)
    {
        for (const std::string& line : lines)
            m_lines.pack_start(*lineLabel(line), Gtk::PACK_SHRINK);
        m_scroller.set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
        // Natural sizes let the dialog fit its lines until the height cap is reached.
        m_scroller.set_propagate_natural_width(true);
        m_scroller.set_propagate_natural_height(true);
        m_scroller.set_max_content_height(kLinesMaxHeight);
        m_scroller.add(m_lines);
        body().pack_start(m_scroller, Gtk::PACK_EXPAND_WIDGET);
        m_ok = &addButton("OK", ButtonKind::Primary, [this] { finish({}); });
    }

    Gtk::Widget* defaultFocus() { return m_ok; }

private:
    static Gtk::Label* lineLabel(const std::string& text)
    {
        auto* label = Gtk::make_managed<Gtk::Label>(text);
        setUpLine(*label);
        return label;
    }

    Gtk::ScrolledWindow m_scroller;
    Gtk::Box m_lines;
    Gtk::Button* m_ok = nullptr;
};

} // namespace

Future<void> showMessageDialog(Gtk::Widget& over, const std::string& title,
                               const std::vector<std::string>& lines)
{
    auto* dialog = new MessageDialog(over, title, lines); // frees itself once closed
    // OK is handed to open as the widget to focus.
    dialog->open(dialog->defaultFocus());
    return dialog->answer();
}

} // namespace qel::ui
