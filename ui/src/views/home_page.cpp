// Main thread only.
#include "views/home_page.h"

#include "engine/engine.h"
#include "model/app_state.h"
#include "views/widget_updates.h"

namespace qel::ui {
namespace {

constexpr int kBodySpacing = 16;
constexpr int kStatusWidthChars = 72;

} // namespace

// m_pageState gets *this before the widgets exist and keeps it only as the widget the dialogs open
// over. The toolbar's read and write handlers are detached, so their futures run without being
// held here.
HomePage::HomePage(AppState& state, PresetStore& presets, Engine& engine, SnackBar& snackBar,
                   bool developerMode)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL), m_state(state), m_presets(presets), m_engine(engine),
      m_snackBar(snackBar), m_pageState(state, *this, developerMode),
      m_body(Gtk::ORIENTATION_VERTICAL, kBodySpacing), m_unitsPanel(state), m_channelTable(state),
      m_settingsForm(state, engine, developerMode),
      m_toolbar([this] { openPresets(); }, [this] { detach(m_pageState.onRead()); },
                [this] { detach(m_pageState.onWrite()); }),
      m_idleRefresh([this] { refresh(); })
{
    get_style_context()->add_class("page");

    // The status line wraps at 72 characters and is centred, even through long words.
    m_statusLine.set_justify(Gtk::JUSTIFY_CENTER);
    m_statusLine.set_line_wrap(true);
    m_statusLine.set_line_wrap_mode(Pango::WRAP_WORD_CHAR);
    m_statusLine.set_max_width_chars(kStatusWidthChars);
    m_statusLine.get_style_context()->add_class("status-line");

    m_body.get_style_context()->add_class("page-body");
    m_body.pack_start(m_unitsPanel, Gtk::PACK_SHRINK);
    m_body.pack_start(m_detailsPanel, Gtk::PACK_SHRINK);
    m_body.pack_start(m_statusLine, Gtk::PACK_SHRINK);
    m_body.pack_start(m_channelTable, Gtk::PACK_SHRINK);
    m_body.pack_start(m_settingsForm, Gtk::PACK_SHRINK);
    m_unitsPanel.show();
    m_channelTable.show();
    m_settingsForm.show();
    // With no_show_all, neither showing the children nor showing the body reveals these two; only
    // setShown in refresh() does.
    m_detailsPanel.set_no_show_all(true);
    m_statusLine.set_no_show_all(true);

    m_scroller.set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
    m_scroller.set_shadow_type(Gtk::SHADOW_NONE);
    m_scroller.add(m_body);
    // Not recursive: it shows only the scroller's direct child, so the next line shows the body
    // itself.
    m_scroller.show_all_children(false);
    m_body.show();

    pack_start(m_appBar, Gtk::PACK_SHRINK);
    pack_start(m_scroller, Gtk::PACK_EXPAND_WIDGET);
    pack_start(m_toolbar, Gtk::PACK_SHRINK);
    m_appBar.show();
    m_scroller.show();
    m_toolbar.show();

    // A notification only schedules a refresh. m_stateChanges is the last member declared, so it
    // is destroyed first, before the idle refresh and the widgets it would update.
    m_stateChanges = m_state.addListener([this] { m_idleRefresh.schedule(); });
    // Fills every part once now, so the page is complete before it is first shown.
    refresh();
}

HomePage::~HomePage() = default;

void HomePage::refresh()
{
    m_unitsPanel.refresh();
    refreshDeveloperPanel();
    refreshStatusLine();
    m_channelTable.refresh();
    m_settingsForm.refresh();
    m_toolbar.update(m_pageState.hasUnitSettings(), m_pageState.writing());
}

void HomePage::refreshDeveloperPanel()
{
    const wire::UnitInfo* current = m_state.currentUnit();
    // The update is skipped when the panel is hidden, because *current would be a null unit.
    const bool shown = m_pageState.developerMode() && current != nullptr;
    if (shown)
        m_detailsPanel.update(*current, m_state.droppedLines(current->uuid),
                              m_engine.core_version());
    setShown(m_detailsPanel, shown);
}

void HomePage::refreshStatusLine()
{
    // The line shows exactly while the current unit's settings are not known, and its text is only
    // recomputed then.
    const bool shown = !m_pageState.hasUnitSettings();
    if (shown) setText(m_statusLine, m_pageState.statusText());
    setShown(m_statusLine, shown);
}

void HomePage::openPresets()
{
    // Detached: the coroutine checks after each await that the page is still shown.
    detach(m_pageState.onPresets(m_presets, m_snackBar));
}

} // namespace qel::ui
