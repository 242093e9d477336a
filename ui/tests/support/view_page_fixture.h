// The fixture of the in-process page tests: the AppState of the model's
// tests over a scripted engine (app_state_fixture.h), shown by the real
// root widget in a real window on the runner's X server, with the presets
// in a temporary folder. Tests change the state as the engine would
// (answer lists, deliver events) and look at the page with view_probe.h.
// Main thread of the test only.
#pragma once

#include "model/preset_store.h"
#include "support/app_state_fixture.h"
#include "support/app_window.h"
#include "support/main_loop_wait.h"
#include "support/view_probe.h"
#include "views/qel_app.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <gtkmm/button.h>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

namespace qel::ui::testing {

class PageFixture : public AppStateFixture {
public:
    void SetUp() override
    {
        AppStateFixture::SetUp();
        test::initGtk();
        m_presetsFolder.emplace();
        presets = m_presetsFolder->store.get();
    }

    void TearDown() override
    {
        // A view's detached work that failed would otherwise pass unseen.
        EXPECT_TRUE(uncaught.empty()) << uncaught.front();
        window.reset();
        test::runPending();
        AppStateFixture::TearDown();
        m_presetsFolder.reset();
    }

    // Starts the state with these units and shows the page in a window.
    HomePage& showPage(std::vector<wire::UnitInfo> units)
    {
        startedWith(std::move(units));
        window = test::showAppWindow(*state, *presets, engine, app);
        settle();
        return app->homePage();
    }

    // Runs the main loop until the page has taken in every notification.
    void settle()
    {
        ASSERT_TRUE(test::runUntil([&] { return !page().isRefreshPending(); }));
    }

    // An event and the unit list that follows it, taken in by the page.
    void deliverAndSettle(const wire::QelEvent& event, std::vector<wire::UnitInfo> listed)
    {
        deliver(event, std::move(listed));
        settle();
    }

    HomePage& page() { return app->homePage(); }

    // The shown label with this text; fails the test when there is none.
    Gtk::Label& shownLabel(std::string_view text)
    {
        Gtk::Label* label = test::findLabel(*window, text);
        if (label == nullptr || !test::isShown(*label)) {
            ADD_FAILURE() << "no shown label \"" << text << "\"";
            static Gtk::Label none;
            return none;
        }
        return *label;
    }

    // The widget of this type with this accessible name; fails the test
    // when there is none.
    template <typename W>
    W& named(const std::string& name)
    {
        auto* found = test::findNamed<W>(*window, name);
        if (found == nullptr) throw std::runtime_error("nothing named " + name);
        return *found;
    }

    // Closes the shown message or confirm dialog with this title through one
    // of its buttons, and waits until it has gone.
    void answer(const std::string& title, const std::string& buttonName)
    {
        Gtk::Window* dialog = nullptr;
        ASSERT_TRUE(test::runUntil([&] { return (dialog = test::shownWindow(title)) != nullptr; }))
            << title;
        auto* button = test::findNamed<Gtk::Button>(*dialog, buttonName);
        ASSERT_NE(button, nullptr) << buttonName;
        button->clicked();
        ASSERT_TRUE(test::runUntil([&] { return test::shownWindow(title) == nullptr; })) << title;
    }

    bool showsLabel(std::string_view text)
    {
        Gtk::Label* label = test::findLabel(*window, text);
        return label != nullptr && test::isShown(*label);
    }

    PresetStore* presets = nullptr;
    std::unique_ptr<Gtk::Window> window;
    QelApp* app = nullptr;

private:
    std::optional<test::TemporaryPresets> m_presetsFolder;
};

} // namespace qel::ui::testing
