// Main thread only.
#include "views/toolbar.h"

#include "views/widget_updates.h"

#include <atkmm/object.h>
#include <gtkmm/window.h>
#include <utility>

namespace qel::ui {
namespace {

constexpr int kIconSize = 24;
constexpr int kSpinnerSize = 24;

// Symbolic icons of the icon theme (the project installs one that has them).
constexpr const char* kStarIcon = "starred-symbolic";
constexpr const char* kDownloadIcon = "folder-download-symbolic"; // an arrow down onto a tray
constexpr const char* kUploadIcon = "send-to-symbolic";           // an arrow up out of a tray

constexpr const char* kWritingText = "Writing\u2026";

} // namespace

ToolbarButton::ToolbarButton(const std::string& iconName, const std::string& label,
                             std::function<void()> onClick)
    : m_box(Gtk::ORIENTATION_VERTICAL, 4), m_label(label)
{
    m_icon.set_from_icon_name(iconName, Gtk::ICON_SIZE_LARGE_TOOLBAR);
    m_icon.set_pixel_size(kIconSize);
    m_label.get_style_context()->add_class("toolbar-label");
    m_box.set_halign(Gtk::ALIGN_CENTER);
    m_box.pack_start(m_icon, Gtk::PACK_SHRINK);
    m_box.pack_start(m_label, Gtk::PACK_SHRINK);
    add(m_box);
    set_relief(Gtk::RELIEF_NONE);
    get_accessible()->set_name(label);
    signal_clicked().connect(std::move(onClick));
    show_all_children();
}

Toolbar::Toolbar(std::function<void()> onPresets, std::function<void()> onRead,
                 std::function<void()> onWrite)
    : Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 8),
      m_presets(kStarIcon, "Presets", std::move(onPresets)),
      m_read(kDownloadIcon, "Read QEL", std::move(onRead)), m_writeSlot(Gtk::ORIENTATION_VERTICAL),
      m_write(kUploadIcon, "Write QEL", std::move(onWrite)), m_busy(Gtk::ORIENTATION_VERTICAL, 4),
      m_writing(kWritingText)
{
    get_style_context()->add_class("toolbar");
    set_homogeneous(true);

    m_spinner.set_size_request(kSpinnerSize, kSpinnerSize);
    m_spinner.set_halign(Gtk::ALIGN_CENTER);
    m_writing.get_style_context()->add_class("toolbar-label");
    m_busy.get_style_context()->add_class("toolbar-busy");
    m_busy.set_valign(Gtk::ALIGN_CENTER);
    m_busy.pack_start(m_spinner, Gtk::PACK_SHRINK);
    m_busy.pack_start(m_writing, Gtk::PACK_SHRINK);
    m_spinner.show();
    m_writing.show();

    m_writeSlot.pack_start(m_write, Gtk::PACK_EXPAND_WIDGET);
    m_writeSlot.pack_start(m_busy, Gtk::PACK_EXPAND_WIDGET);
    m_write.set_no_show_all(true);
    m_busy.set_no_show_all(true);

    pack_start(m_presets, Gtk::PACK_EXPAND_WIDGET);
    pack_start(m_read, Gtk::PACK_EXPAND_WIDGET);
    pack_start(m_writeSlot, Gtk::PACK_EXPAND_WIDGET);
    m_presets.show();
    m_read.show();
    m_writeSlot.show();
    update(false, false);
}

void Toolbar::update(bool hasUnitSettings, bool writing)
{
    // GTK does nothing when the value stays.
    m_read.set_sensitive(hasUnitSettings);
    m_write.set_sensitive(hasUnitSettings);
    if (writing && m_write.get_visible()) m_writeHadFocus = m_write.is_focus();
    setShown(m_write, !writing);
    if (!writing && std::exchange(m_writeHadFocus, false)) takeBackTheFocus();
    setShown(m_busy, writing);
    // A hidden spinner still animates when started: only while it shows.
    if (writing) {
        m_spinner.start();
    } else {
        m_spinner.stop();
    }
}

void Toolbar::takeBackTheFocus()
{
    // Given while the dialog that ends the write may still be open: the
    // window then has it on Write QEL when the dialog goes, as it has a
    // focus that stayed where it was.
    auto* window = dynamic_cast<Gtk::Window*>(get_toplevel());
    if (window == nullptr || !window->get_is_toplevel() || window->get_focus() != nullptr) return;
    if (m_write.is_sensitive()) m_write.grab_focus();
}

} // namespace qel::ui
