// Main thread only.
#include "views/dim_layer.h"

#include "runtime/change_notifier.h"

#include <algorithm>
#include <set>
#include <vector>

namespace qel::ui {
namespace {

// There is one entry per shown dialog. forget() sets `own` or `under` to null when that overlay is
// destroyed, so entries may hold nulls.
struct OpenDialog {
    const void* dialog;
    DimmableOverlay* own;
    DimmableOverlay* under;
};

// Never destroyed: dialogs may close while the program ends.
std::vector<OpenDialog>& openDialogs()
{
    static auto* const open = new std::vector<OpenDialog>;
    return *open;
}

ChangeNotifier& openOrClose()
{
    static auto* const notifier = new ChangeNotifier;
    return *notifier;
}

std::set<DimmableOverlay*>& allLayers()
{
    // This set is leaked, like openDialogs(), because overlays destroyed while the program ends
    // still reach forget() from their destructors.
    static auto* const layers = new std::set<DimmableOverlay*>;
    return *layers;
}

} // namespace

DimmableOverlay::DimmableOverlay() : m_sheet(Gtk::ORIENTATION_VERTICAL)
{
    m_sheet.get_style_context()->add_class("dim-layer");
    // Shown only while dimmed, and never in the way of a press: a modal
    // dialog takes those anyway.
    m_sheet.set_no_show_all(true);
    add_overlay(m_sheet);
    set_overlay_pass_through(m_sheet, true);
    // The overlay is registered so that restack() can also undim it; forget() in the destructor
    // takes it out again.
    allLayers().insert(this);
}

DimmableOverlay::~DimmableOverlay()
{
    DimLayers::forget(this);
}

DimmableOverlay* DimmableOverlay::around(Gtk::Widget& widget)
{
    for (Gtk::Widget* each = &widget; each != nullptr; each = each->get_parent())
        if (auto* overlay = dynamic_cast<DimmableOverlay*>(each)) return overlay;
    return nullptr;
}

void DimmableOverlay::setDimmed(bool dimmed)
{
    if (m_dimmed == dimmed) return;
    m_dimmed = dimmed;
    m_sheet.set_visible(dimmed);
}

void DimLayers::opened(const void* dialog, DimmableOverlay* own, DimmableOverlay* under)
{
    // Removing the dialog first keeps one entry per dialog, and a dialog shown again moves to the
    // end, in front of the others.
    closed(dialog);
    openDialogs().push_back({dialog, own, under});
    restack();
    openOrClose().notifyListeners();
}

void DimLayers::closed(const void* dialog)
{
    auto& open = openDialogs();
    const auto gone = std::remove_if(open.begin(), open.end(),
                                     [&](const OpenDialog& each) { return each.dialog == dialog; });
    // When the dialog was not open, nothing is restacked or notified, so the calls from both
    // on_hide and the destructor stay quiet.
    if (gone == open.end()) return;
    open.erase(gone, open.end());
    restack();
    openOrClose().notifyListeners();
}

bool DimLayers::anyOpen()
{
    return !openDialogs().empty();
}

Subscription DimLayers::onOpenOrClose(std::function<void()> listener)
{
    return openOrClose().addListener(std::move(listener));
}

void DimLayers::forget(DimmableOverlay* layer)
{
    allLayers().erase(layer);
    for (OpenDialog& each : openDialogs()) {
        if (each.own == layer) each.own = nullptr;
        if (each.under == layer) each.under = nullptr;
    }
}

void DimLayers::restack()
{
    const auto& open = openDialogs();
    std::set<DimmableOverlay*> dimmed;
    for (std::size_t i = 0; i < open.size(); ++i) {
        // Each dialog dims its `under` layer, and each one except the last also dims its `own`
        // layer. With dialogs A and B both opened over page P, the set is {P, A's own}, and B's
        // own stays bright. A null can enter the set but matches no layer.
        dimmed.insert(open[i].under);
        if (i + 1 < open.size()) dimmed.insert(open[i].own);
    }
    // Every known layer is set, so a layer no longer behind any dialog is undimmed, and setDimmed
    // skips layers that already match.
    for (DimmableOverlay* layer : allLayers())
        layer->setDimmed(dimmed.contains(layer));
}

} // namespace qel::ui
