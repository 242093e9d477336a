// Main thread only.
#include "views/widget_updates.h"

#include <atkmm/object.h>
#include <gtkmm/label.h>

namespace qel::ui {

// Compares the label's raw UTF-8 text byte for byte, so an equal string leads to no set_text call
// and the label is left untouched.
void setText(Gtk::Label& label, const std::string& text)
{
    if (label.get_text().raw() != text) label.set_text(text);
}

void setShown(Gtk::Widget& widget, bool shown)
{
    if (widget.get_visible() != shown) widget.set_visible(shown);
}

// Returns early when the class is already present or absent as asked, so add_class or remove_class
// runs only on a real change.
void setStyleClass(Gtk::Widget& widget, const char* styleClass, bool present)
{
    auto style = widget.get_style_context();
    if (style->has_class(styleClass) == present) return;
    if (present) {
        style->add_class(styleClass);
    } else {
        style->remove_class(styleClass);
    }
}

// Applies the same compare-then-set rule to the widget's accessible description, so an unchanged
// value is not set again.
void setDescription(Gtk::Widget& widget, const std::string& description)
{
    auto accessible = widget.get_accessible();
    if (accessible->get_description().raw() != description)
        accessible->set_description(description);
}

} // namespace qel::ui
