// Main thread only.
#include "views/home_page_state.h"

#include "views/confirm_dialog.h"
#include "views/message_dialog.h"
#include "views/presets_dialog.h"
#include "views/status_text.h"

#include <gtkmm/widget.h>

namespace qel::ui {
namespace {

constexpr const char* kChannelsTitle = "Some channels will not be written";
constexpr const char* kWriteTheRest = "\n\nWrite the rest?";
constexpr const char* kNotWrittenTitle = "Not written";
constexpr const char* kReadTitle = "Read QEL";
constexpr const char* kReadQuestion =
    "Discard the changes that have not been written and load the unit's settings?";
constexpr const char* kWriteCompleteTitle = "Write complete";
constexpr const char* kWriteProblemTitle = "Write problem";
constexpr const char* kPartlyLoadedTitle = "Preset partly loaded";
constexpr const char* kUnusableValues = "These values were not usable: ";

// The separator goes only between parts; an empty list gives the empty string.
std::string joined(const std::vector<std::string>& texts, const char* separator)
{
    std::string text;
    for (const std::string& part : texts) {
        if (!text.empty()) text += separator;
        text += part;
    }
    return text;
}

} // namespace

HomePageState::HomePageState(AppState& state, Gtk::Widget& page, bool developerMode)
    : m_state(state), m_page(page), m_developerMode(developerMode)
{
    // The subscription is held in m_writeReports, which lives as long as this object does.
    m_writeReports = m_state.writeReports().listen(
        [this](const WriteReport& report) { showWriteReport(report); });
}

bool HomePageState::hasUnitSettings() const
{
    const wire::UnitInfo* current = m_state.currentUnit();
    return current != nullptr && current->settings.has_value();
}

bool HomePageState::writing() const
{
    return m_state.writePending();
}

std::string HomePageState::statusText() const
{
    // Built from whether any unit is present, the open problems and whether the program runs from
    // an AppImage.
    return qel::ui::statusText(!m_state.units().empty(), m_state.openProblems(),
                               runsFromAppImage());
}

Future<void> HomePageState::onWrite()
{
    // Copied into the coroutine frame before the first await, so the later checks can tell whether
    // this object still exists.
    const Lifetime lifetime = m_alive;
    const ChannelCountNotes notes = m_state.channelCountNotes();
    // Without warnings there is no question and the write starts at once; declining the question
    // sends nothing.
    if (!notes.warnings.empty()) {
        const bool proceed = co_await showConfirmDialog(
            m_page, kChannelsTitle, joined(notes.warnings, "\n") + kWriteTheRest);
        if (!proceed) co_return;
    }
    // The confirmation dialog may answer after the page has gone; this and the check after the
    // write stop any use of this object or the page.
    if (!stillShown(lifetime, this)) co_return;
    const std::vector<std::string> refused = co_await m_state.write();
    // An empty list means something was sent; the outcome then arrives as a write report.
    if (refused.empty() || !stillShown(lifetime, this)) co_return;
    co_await showMessageDialog(m_page, kNotWrittenTitle, refused);
}

Future<void> HomePageState::onRead()
{
    // The state lives for the whole run; only the page may go meanwhile.
    AppState& state = m_state;
    if (state.hasUnsavedChanges()) {
        const bool discard = co_await showConfirmDialog(m_page, kReadTitle, kReadQuestion);
        if (!discard) co_return;
    }
    // After the await only the local reference is used, never this or the page, so no liveness
    // check is needed.
    state.read();
}

Future<void> HomePageState::onPresets(PresetStore& presets, SnackBar& snackBar)
{
    const Lifetime lifetime = m_alive;
    // The dialog opens before the await; its answer is the list of preset keys that could not be
    // used, empty when there were none.
    Future<std::vector<std::string>> recalled =
        PresetsDialog::show(m_page, m_state, presets, snackBar);
    const std::vector<std::string> unusable = co_await std::move(recalled);
    if (unusable.empty() || !stillShown(lifetime, this)) co_return;
    // A single line, for example "These values were not usable: a, b".
    const std::vector<std::string> lines{kUnusableValues + joined(unusable, ", ")};
    co_await showMessageDialog(m_page, kPartlyLoadedTitle, lines);
}

void HomePageState::showWriteReport(const WriteReport& report)
{
    // A report that comes while the page is not shown has nobody to tell.
    if (!isPageShown()) return;
    // Detached: the dialog is not awaited, so one report's dialog does not hold back the next
    // report.
    detach(showMessageDialog(m_page, report.ok ? kWriteCompleteTitle : kWriteProblemTitle,
                             report.lines));
}

bool HomePageState::isPageShown() const
{
    // Realized: in a window that is on screen (or minimized, which still
    // counts as shown to the user who comes back to it).
    return m_page.get_realized();
}

bool HomePageState::stillShown(const Lifetime& lifetime, const HomePageState* self)
{
    // The expiry is tested first, so self is only dereferenced while the object still exists.
    return !lifetime.expired() && self->isPageShown();
}

} // namespace qel::ui
