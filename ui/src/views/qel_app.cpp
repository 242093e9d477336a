// Main thread only.
#include "views/qel_app.h"

#include "runtime/uncaught_errors.h"
#include "views/developer_mode.h"
#include "views/message_dialog.h"
#include "views/stylesheet.h"

#include <glib.h>

namespace qel::ui {
namespace {

constexpr const char* kApplicationTitle = "Quorel QEL";

constexpr const char* kUncaughtErrorTitle = "Something went wrong";
constexpr const char* kUncaughtErrorAdvice =
    "The program keeps running, but what you just did may not have finished. If this happens "
    "again, restart the program; started from a terminal, it writes the details there.";

} // namespace

QelApp::QelApp(AppState& state, PresetStore& presets, Engine& engine)
    : m_homePage(state, presets, engine, m_snackBar, developerModeRequested()),
      m_quitGuard(*this, state, presets)
{
    // Styles are looked up when the widgets are first drawn, so the page
    // made above is styled like everything after it.
    installStylesheet();
    g_set_application_name(kApplicationTitle);
    get_style_context()->add_class("qel-app");
    add(m_homePage);
    m_homePage.show();
    add_overlay(m_snackBar);
    set_overlay_pass_through(m_snackBar, true);
}

QelApp::~QelApp()
{
    if (m_presentsErrors) setUncaughtErrorPresenter({});
}

void QelApp::presentUncaughtErrors()
{
    m_presentsErrors = true;
    setUncaughtErrorPresenter([this](const std::string& message) {
        detach(showMessageDialog(*this, kUncaughtErrorTitle, {message, kUncaughtErrorAdvice}));
    });
}

} // namespace qel::ui
