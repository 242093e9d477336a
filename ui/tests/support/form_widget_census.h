// WidgetCensus: which widgets an update made or dropped. Taking the census
// marks every widget below a root (internal children included) with a
// token of its own; count() later walks the tree again and tells how many
// widgets lack the token (made since) and how many marked ones have left
// the tree. A widget made anew is never mistaken for an old one, even at a
// reused address. For the view tests and the page benchmark: an update
// that changes only values must make and drop nothing. Main thread only.
#pragma once

#include "support/view_probe.h"

#include <cstdint>
#include <glib-object.h>
#include <gtkmm/widget.h>

namespace qel::ui::test {

class WidgetCensus {
public:
    struct Changes {
        std::size_t created = 0;
        std::size_t destroyed = 0;
    };

    explicit WidgetCensus(Gtk::Widget& root) : m_root(root) { take(); }

    // Marks the tree as it is now; later counts compare with it.
    void take()
    {
        static std::uintptr_t lastToken = 0;
        m_token = ++lastToken;
        const std::vector<Gtk::Widget*> widgets = widgetsBelow(m_root);
        for (Gtk::Widget* widget : widgets)
            g_object_set_qdata(G_OBJECT(widget->gobj()), mark(), token());
        m_marked = widgets.size();
    }

    Changes count() const
    {
        Changes changes;
        std::size_t stayed = 0;
        for (Gtk::Widget* widget : widgetsBelow(m_root)) {
            if (g_object_get_qdata(G_OBJECT(widget->gobj()), mark()) == token()) {
                ++stayed;
            } else {
                ++changes.created;
            }
        }
        changes.destroyed = m_marked - stayed;
        return changes;
    }

private:
    static GQuark mark() { return g_quark_from_static_string("qel-widget-census"); }
    void* token() const { return reinterpret_cast<void*>(m_token); }

    Gtk::Widget& m_root;
    std::uintptr_t m_token = 0;
    std::size_t m_marked = 0;
};

} // namespace qel::ui::test
