// Main thread only.
#include "views/units_panel.h"

#include "model/app_state.h"
#include "runtime/future.h"
#include "views/tone.h"
#include "views/unit_name_dialog.h"
#include "views/widget_updates.h"

namespace qel::ui {
namespace {

constexpr int kBlockSpacing = 36;
constexpr int kLineSpacing = 14;
constexpr int kDotSize = 10;

constexpr const char* kNone = "-";
constexpr const char* kEachUnitKeepsItsOwn = "(each unit keeps its own)";
constexpr const char* kFactoryDefaults = "Factory defaults";

// For example, 0 gives "Disconnected", 1 gives "Connected" and 3 gives "3 connected".
std::string connectionText(std::size_t listed)
{
    if (listed == 0) return "Disconnected";
    if (listed == 1) return "Connected";
    return std::to_string(listed) + " connected";
}

void styleValue(Gtk::Label& label)
{
    label.set_xalign(0.0f);
    label.get_style_context()->add_class("block-value");
}

} // namespace

// The chooser only forwards the chosen id to AppState::select; the panel shows the result when
// refresh is next called.
UnitsPanel::UnitsPanel(AppState& state)
    : m_state(state), m_unitBlock("Unit"),
      m_chooser([this](const std::string& id) { m_state.select(id); }), m_nameBlock("Name"),
      m_nameNote(kNone), m_serialBlock("Serial"), m_connectionBlock("QEL Connection"),
      m_comparedBlock("Compared with"), m_compared(kFactoryDefaults)
{
    get_style_context()->add_class("panel");
    set_selection_mode(Gtk::SELECTION_NONE);
    set_homogeneous(false);
    set_column_spacing(kBlockSpacing);
    set_row_spacing(kLineSpacing);
    set_max_children_per_line(8);
    set_valign(Gtk::ALIGN_START);

    m_unitBlock.value().pack_start(m_chooser, Gtk::PACK_SHRINK);

    m_nameNote.set_xalign(0.0f);
    setTone(m_nameNote, Tone::Muted);
    styleValue(m_nameText);
    m_nameButton.add(m_nameText);
    m_nameButton.set_relief(Gtk::RELIEF_NONE);
    m_nameButton.get_style_context()->add_class("value-button");
    // The button's text is a value, so its name is the block's caption and
    // the value its description.
    m_nameButton.get_accessible()->set_name("Name");
    m_nameButton.signal_clicked().connect([this] { renameUnit(); });
    m_nameBlock.value().pack_start(m_nameNote, Gtk::PACK_SHRINK);
    m_nameBlock.value().pack_start(m_nameButton, Gtk::PACK_SHRINK);

    styleValue(m_serial);
    m_serialBlock.value().pack_start(m_serial, Gtk::PACK_SHRINK);

    m_dot.get_style_context()->add_class("connection-dot");
    m_dot.set_size_request(kDotSize, kDotSize);
    m_dot.set_valign(Gtk::ALIGN_CENTER);
    styleValue(m_connection);
    m_connectionBlock.value().pack_start(m_dot, Gtk::PACK_SHRINK);
    m_connectionBlock.value().pack_start(m_connection, Gtk::PACK_SHRINK);

    styleValue(m_compared);
    setTone(m_compared, Tone::Muted);
    m_comparedBlock.value().pack_start(m_compared, Gtk::PACK_SHRINK);

    // show_all_children reveals each block's contents once. set_no_show_all keeps a later show_all
    // on an ancestor from revealing a block that refresh has hidden.
    for (PanelBlock* block :
         {&m_unitBlock, &m_nameBlock, &m_serialBlock, &m_connectionBlock, &m_comparedBlock}) {
        add(*block);
        block->value().show_all_children();
        // Shown or hidden by refresh alone.
        block->set_no_show_all(true);
    }
    // Name and QEL Connection are never hidden by refresh, so they are shown here. The other three
    // blocks get their visibility from the refresh call below.
    m_nameBlock.show();
    m_connectionBlock.show();
    // Exactly one of the note and the button shows at a time, chosen by showName alone.
    m_nameNote.set_no_show_all(true);
    m_nameButton.set_no_show_all(true);
    refresh();
}

void UnitsPanel::refresh()
{
    // Entries are rebuilt only with two or more units; with fewer the block is hidden and keeps
    // its old entries. A missing selection becomes "", which unsets the choice.
    const bool several = m_state.sortedUnits().size() >= 2;
    if (several) m_chooser.update(unitChoices(m_state), m_state.selection().value_or(""));
    setShown(m_unitBlock, several);

    showName();
    showSerial();
    showConnection();

    const wire::UnitInfo* current = m_state.currentUnit();
    // "Compared with" shows when there is no current unit or the current unit has no settings.
    setShown(m_comparedBlock, current == nullptr || !current->settings);
}

void UnitsPanel::showName()
{
    const wire::UnitInfo* current = m_state.currentUnit();
    // A real name needs a single unit selected that exists and has reported settings. With all
    // selected the note explains instead; otherwise it shows "-".
    const bool named = !m_state.allSelected() && current != nullptr && current->settings;
    setShown(m_nameNote, !named);
    setShown(m_nameButton, named);
    if (!named) {
        // "-" stands where the name would, at its size; the note for all
        // units is an explanation, at the size of running text.
        const bool all = m_state.allSelected();
        setText(m_nameNote, all ? kEachUnitKeepsItsOwn : kNone);
        // Both classes are set every time, so exactly one of block-note and block-value applies.
        setStyleClass(m_nameNote, "block-note", all);
        setStyleClass(m_nameNote, "block-value", !all);
        return;
    }
    const std::string name = m_state.displayName();
    setText(m_nameText, name);
    // displayName may be the pending name, which is shown green until it is written; otherwise it
    // is cyan.
    setTone(m_nameText, nameTone(m_state.pendingName().has_value()));
    // The button's accessible name is the caption, so the value goes into its description.
    setDescription(m_nameButton, name);
}

void UnitsPanel::showSerial()
{
    // Hidden with all units selected. The text is still kept current: "-" until the unit has
    // reported settings.
    setShown(m_serialBlock, !m_state.allSelected());
    const wire::UnitInfo* current = m_state.currentUnit();
    setText(m_serial, current != nullptr && current->settings
                          ? std::to_string(current->settings->unitSerialNum)
                          : kNone);
}

void UnitsPanel::showConnection()
{
    // Counts units() rather than sortedUnits(). With none the dot turns red and the text reads
    // "Disconnected".
    const std::size_t listed = m_state.units().size();
    setTone(m_dot, connectionTone(listed));
    setText(m_connection, connectionText(listed));
}

void UnitsPanel::renameUnit()
{
    // The dialog is awaited in a coroutine of its own; the state outlives it
    // (it lives for the whole run), the panel might not.
    AppState& state = m_state;
    // The lambda captures nothing; its parameters live in the coroutine frame. `over` is used only
    // to open the dialog, before the first suspension, so after the answer only the state is
    // touched.
    detach([](AppState& state, Gtk::Widget& over) -> Future<void> {
        const std::optional<std::string> name =
            co_await UnitNameDialog::show(over, state.displayName());
        // No answer (Cancel, Escape, a click outside) leaves any pending name as it was.
        if (name) state.setPendingName(*name);
    }(state, *this));
}

} // namespace qel::ui
