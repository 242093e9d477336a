// Start-up of the UI program as the embedding layer runs it: the built
// libqel_ui.so, loaded by path, its qel_ui_main called with a host of the
// test's own, over the bridge tests' stand-in engine (bridge_standin.h), on a
// real X server. A failure that nobody awaits leaves the engine running and
// must not end start-up: whether it comes while the program starts (here a
// failed list_units after an event) or once the page is up (here the event
// stream failing), the page comes and stays, the failure is shown in the
// "Something went wrong" dialog over it, and the start-up error page never
// appears.
#include "bridge_standin.h"
#include "qel_ui_module.h"
#include "support/main_loop_wait.h"
#include "support/view_probe.h"
#include "wire/reply.h"

#include <algorithm>
#include <cstdlib>
#include <dlfcn.h>
#include <filesystem>
#include <gtest/gtest.h>
#include <gtkmm/button.h>
#include <gtkmm/window.h>
#include <memory>
#include <optional>
#include <string>

namespace qel::ui {
namespace {

using test::runUntil;

const std::string kStandIn = std::string(QEL_STANDIN_DIR) + "/good";
constexpr const char* kFailureTitle = "Something went wrong";

// The embedding layer's part, played by the test: the root widget goes into
// a window, the error page is only noted.
struct Host {
    QelUiHost host{QEL_UI_HOST_VERSION, kNoArguments, &setRoot, &showError, this};
    std::unique_ptr<Gtk::Window> window;
    std::optional<std::string> errorPage;

    static constexpr const char* kNoArguments[] = {nullptr};

    static void setRoot(const QelUiHost* host, GtkWidget* root)
    {
        Host& self = *static_cast<Host*>(host->host_data);
        self.window = std::make_unique<Gtk::Window>();
        self.window->set_default_size(1100, 900);
        gtk_container_add(GTK_CONTAINER(self.window->gobj()), root);
        self.window->show();
    }

    static void showError(const QelUiHost* host, const char* message)
    {
        static_cast<Host*>(host->host_data)->errorPage = message;
    }
};

// The shown "Something went wrong" dialog whose lines include `text`.
Gtk::Window* failureShown(const std::string& text)
{
    for (Gtk::Window* window : Gtk::Window::list_toplevels()) {
        if (!window->get_visible() || window->get_title().raw() != kFailureTitle) continue;
        const std::vector<std::string> lines = test::shownLabels(*window);
        if (std::any_of(lines.begin(), lines.end(), [&](const std::string& line) {
                return line.find(text) != std::string::npos;
            })) {
            return window;
        }
    }
    return nullptr;
}

TEST(StartUp, AFailureNobodyAwaitsIsShownOverThePageAndThePageStays)
{
    test::initGtk();
    char data_template[] = "/tmp/qel-startup-XXXXXX";
    const std::filesystem::path data = ::mkdtemp(data_template);
    ::setenv("XDG_DATA_HOME", data.c_str(), 1);
    ::setenv("QEL_ENGINE_DIR", kStandIn.c_str(), 1);
    ::unsetenv("QEL_SIMULATE");

    // Loaded first, so that the test can script it; the UI then opens the
    // same library by the same path.
    void* engine = dlopen((kStandIn + "/libqel_engine.so").c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(engine, nullptr) << dlerror();
    const test::StandIn standin(kStandIn + "/libqel_engine.so");
    // While the program starts: a unit announces itself, start-up's own
    // list comes, and the list that the event asked for fails.
    standin.scriptStream(wire::event_message(wire::event::Connected{"A1", "/dev/ttyA1"}));
    standin.scriptAsyncReply(12, wire::success_reply(std::vector<wire::UnitInfo>{}));
    standin.scriptAsyncReply(12, wire::panic_reply("the units could not be listed"));

    void* module = dlopen(QEL_UI_MODULE, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(module, nullptr) << dlerror();
    const auto ui_main = reinterpret_cast<QelUiMainFn>(dlsym(module, QEL_UI_MAIN_SYMBOL));
    ASSERT_NE(ui_main, nullptr);
    Host host;
    ui_main(&host.host);

    ASSERT_TRUE(runUntil([&] { return failureShown("the units could not be listed") != nullptr; }))
        << host.errorPage.value_or("no error page either");
    ASSERT_TRUE(host.window);
    EXPECT_TRUE(host.window->get_visible());
    EXPECT_FALSE(host.errorPage) << *host.errorPage;
    test::findNamed<Gtk::Button>(*failureShown("the units could not be listed"), "OK")->clicked();

    // Once the page is up: the event stream fails.
    ASSERT_TRUE(standin.postToStream(wire::panic_reply("the event stream broke")));
    EXPECT_TRUE(runUntil([&] { return failureShown("the event stream broke") != nullptr; }));
    EXPECT_TRUE(host.window->get_visible());
    EXPECT_FALSE(host.errorPage) << *host.errorPage;

    std::filesystem::remove_all(data);
}

} // namespace
} // namespace qel::ui
