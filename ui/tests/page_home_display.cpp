// The main page in-process, on a real X server (run through the
// display-test runner): the AppState over a scripted engine, so that each
// state is exactly the one a test sets up, and the real root widget showing
// it. The tests read the page as the user sees it (the labels on screen,
// the tone classes that colour them, which buttons react) and check that an
// update from the state never echoes back into it or disturbs the user.
#include "support/view_page_fixture.h"
#include "views/status_text.h"
#include "views/tone.h"

#include <gtkmm/button.h>
#include <gtkmm/comboboxtext.h>
#include <gtkmm/entry.h>
#include <optional>

namespace qel::ui::testing {
namespace {

using test::accessibleDescription;
using test::findNamed;
using test::hasClass;
using test::isShown;

class HomePageTest : public PageFixture {
public:
    Gtk::Button& button(const std::string& name) { return named<Gtk::Button>(name); }

    Gtk::ComboBoxText* chooser() { return findNamed<Gtk::ComboBoxText>(*window, "Unit"); }

    std::vector<std::string> chooserEntries() { return test::comboTexts(*chooser()); }

    Gtk::Widget& dot() { return *test::findWithClass(*window, "connection-dot"); }
};

// With no unit the page compares against factory defaults, so the unit row is absent while the
// name row and a disconnected status remain.
TEST_F(HomePageTest, WithoutUnitsComparesWithFactoryDefaultsAndOffersOnlyPresets)
{
    showPage({});
    EXPECT_FALSE(showsLabel("UNIT"));
    EXPECT_TRUE(showsLabel("NAME"));
    EXPECT_TRUE(hasClass(shownLabel("Disconnected"), "block-value"));
    EXPECT_TRUE(hasClass(dot(), "disconnected"));
    EXPECT_TRUE(hasClass(shownLabel("Factory defaults"), "muted"));
    // The expected status line comes from statusText itself, so this check follows its wording
    // rather than repeating it.
    EXPECT_TRUE(showsLabel(statusText(false, {}, false)));
    // The name and the serial number both show "-"; only the name's is grey.
    std::vector<Gtk::Label*> dashes;
    // Shown labels reading "-" are collected in widget order, so dashes[0] is taken as the name's
    // only while widgetsBelow lists the name before the serial number.
    for (Gtk::Widget* widget : test::widgetsBelow(*window)) {
        auto* label = dynamic_cast<Gtk::Label*>(widget);
        if (label != nullptr && isShown(*label) && label->get_text() == "-")
            dashes.push_back(label);
    }
    ASSERT_EQ(dashes.size(), 2u);
    EXPECT_TRUE(hasClass(*dashes[0], "muted"));
    EXPECT_FALSE(hasClass(*dashes[1], "muted"));

    // Presets need no unit; reading and writing do, so both stay insensitive.
    EXPECT_TRUE(button("Presets").get_sensitive());
    EXPECT_FALSE(button("Read QEL").get_sensitive());
    EXPECT_FALSE(button("Write QEL").get_sensitive());
}

TEST_F(HomePageTest, AUnitWithoutSettingsIsConnectedAndBeingRead)
{
    // A unit given std::nullopt instead of a name is connected but its settings are not known yet,
    // so the name shows "-" and the page says the settings are being read.
    showPage({unitInfo("A", std::nullopt)});
    EXPECT_TRUE(showsLabel("Connected"));
    EXPECT_TRUE(hasClass(dot(), "connected"));
    EXPECT_TRUE(showsLabel("-"));
    EXPECT_TRUE(showsLabel("Reading unit settings\u2026"));
    EXPECT_TRUE(showsLabel("COMPARED WITH"));
    EXPECT_FALSE(button("Read QEL").get_sensitive());
    EXPECT_FALSE(button("Write QEL").get_sensitive());
}

TEST_F(HomePageTest, AUnitWithSettingsShowsItsNameInCyanAndItsSerial)
{
    showPage({unitInfo("A", "Stage")});
    EXPECT_TRUE(hasClass(shownLabel("Stage"), "equal"));
    // The Name button carries the shown name as its accessible description, so a screen reader
    // hears the name the button stands for.
    EXPECT_EQ(accessibleDescription(button("Name")), "Stage");
    EXPECT_TRUE(showsLabel("4242"));
    EXPECT_FALSE(showsLabel("COMPARED WITH"));
    EXPECT_FALSE(showsLabel("Reading unit settings\u2026"));
    EXPECT_FALSE(isShown(*chooser()));
    EXPECT_TRUE(button("Read QEL").get_sensitive());
    EXPECT_TRUE(button("Write QEL").get_sensitive());
}

TEST_F(HomePageTest, APendingNameIsGreenUntilItIsTheUnitsOwnAgain)
{
    showPage({unitInfo("A", "Stage")});
    // The pending name reaches the labels only after settle(), because the page refreshes on a
    // deferred pass rather than during the notification.
    state->setPendingName("Foyer");
    settle();
    EXPECT_TRUE(hasClass(shownLabel("Foyer"), "differs"));
    EXPECT_FALSE(hasClass(shownLabel("Foyer"), "equal"));
    EXPECT_EQ(accessibleDescription(button("Name")), "Foyer");

    // Setting the pending name back to the unit's own clears the difference, and the tone returns
    // from "differs" to "equal".
    state->setPendingName("Stage");
    settle();
    EXPECT_TRUE(hasClass(shownLabel("Stage"), "equal"));
    EXPECT_FALSE(hasClass(shownLabel("Stage"), "differs"));
}

TEST_F(HomePageTest, TwoUnitsOfferTheChooserAndAllUnits)
{
    // Chooser entries are numbered by position in the unit list, and the entry for all units comes
    // last with the count in its text.
    showPage({unitInfo("A", "Stage"), unitInfo("B", "")});
    ASSERT_TRUE(isShown(*chooser()));
    // A unit with an empty name is listed with nothing after its number.
    EXPECT_EQ(chooserEntries(),
              (std::vector<std::string>{"QEL 1. Stage", "QEL 2. ", "All 2 units"}));
    EXPECT_EQ(chooser()->get_active_text(), "QEL 1. Stage");
    EXPECT_TRUE(showsLabel("2 connected"));

    // With every unit selected, the per-unit name and serial go away, while the connection count
    // stays.
    state->select(kAllUnits);
    settle();
    EXPECT_EQ(chooser()->get_active_text(), "All 2 units");
    EXPECT_TRUE(hasClass(shownLabel("(each unit keeps its own)"), "muted"));
    EXPECT_FALSE(isShown(button("Name")));
    EXPECT_FALSE(showsLabel("SERIAL"));
    EXPECT_TRUE(showsLabel("2 connected"));

    // Back to one unit: the chooser goes with the second unit.
    deliverAndSettle(wire::event::Disconnected{"B", "unplugged"}, {unitInfo("A", "Stage")});
    EXPECT_FALSE(isShown(*chooser()));
    EXPECT_TRUE(showsLabel("Connected"));
    EXPECT_TRUE(showsLabel("SERIAL"));
}

TEST_F(HomePageTest, ChoosingAUnitSelectsIt)
{
    showPage({unitInfo("A", "Stage"), unitInfo("B", "Foyer")});
    // The selection changes at once from the chooser's signal, but the labels show the new unit
    // only after settle().
    chooser()->set_active_id("B");
    EXPECT_EQ(state->selection(), "B");
    settle();
    EXPECT_TRUE(showsLabel("Foyer"));
}

TEST_F(HomePageTest, TheChooserFollowsUnitsComingAndGoingAndKeepsTheChoice)
{
    showPage({unitInfo("B", "Stage"), unitInfo("C", "Foyer")});
    state->select("C");
    settle();
    // The counter is zeroed here so only notifications caused by the two deliveries below are
    // counted.
    notifications = 0;
    // A unit that sorts first arrives, then one before the selected one goes:
    // rows move under the chosen entry, and the page must not choose anew.
    deliverAndSettle(wire::event::Connected{"A", "/dev/ttyA"},
                     {unitInfo("A", "Desk"), unitInfo("B", "Stage"), unitInfo("C", "Foyer")});
    // A unit that sorts first renumbers every row, so the chosen unit C moves from row 2 to row 3
    // under the active entry.
    EXPECT_EQ(chooserEntries(), (std::vector<std::string>{"QEL 1. Desk", "QEL 2. Stage",
                                                          "QEL 3. Foyer", "All 3 units"}));
    deliverAndSettle(wire::event::Disconnected{"B", "unplugged"},
                     {unitInfo("A", "Desk"), unitInfo("C", "Foyer")});
    EXPECT_EQ(chooserEntries(),
              (std::vector<std::string>{"QEL 1. Desk", "QEL 2. Foyer", "All 2 units"}));
    // After B goes, C is row 2; the active entry follows it by identity, not by its old position.
    EXPECT_EQ(chooser()->get_active_text(), "QEL 2. Foyer");
    EXPECT_EQ(state->selection(), "C");
    // Exactly one notification per delivered unit list: rebuilding the chooser rows must not call
    // back into the state's selection.
    EXPECT_EQ(notifications, 2) << "one per unit list, none from the page";
}

TEST_F(HomePageTest, ABurstOfNotificationsIsOneRefresh)
{
    // Two changes before any refresh leave one refresh pending; after it the page shows only the
    // last value.
    showPage({unitInfo("A", "Stage")});
    state->setPendingName("One");
    state->setPendingName("Two");
    EXPECT_TRUE(page().isRefreshPending());
    settle();
    EXPECT_TRUE(showsLabel("Two"));
    // No label is left with the intermediate name, so the first change never reached the screen as
    // a separate refresh.
    EXPECT_FALSE(test::findLabel(*window, "One"));
}

TEST_F(HomePageTest, StatusLineHintsFollowTheProblemAndAppImage)
{
    struct Case {
        const char* name;
        std::string problem;
        std::optional<std::string> appImage;
        std::string hint;
    };
    const std::string appImageHint =
        "Run this AppImage once with --install-udev-rule and reconnect the unit, or add your user "
        "to the \"dialout\" group and log in again.";
    const std::string packageHint =
        "Reinstall the Quorel QEL package and reconnect the unit, or add your user to the "
        "\"dialout\" group and log in again.";
    const std::string busyHint = "Close any other program using the QEL (or another copy of this "
                                 "app) and reconnect the unit.";
    // The cases show that a set APPIMAGE variable, even empty, picks the AppImage hint, that
    // "permission denied" is matched without regard to case, and that a lock problem picks the
    // busy hint whatever APPIMAGE holds.
    const Case cases[] = {
        {"AppImage set", "/dev/ttyACM0: Permission denied", "/opt/qel.AppImage", appImageHint},
        {"AppImage set but empty", "/dev/ttyACM0: Permission denied", "", appImageHint},
        {"no AppImage", "/dev/ttyACM0: Permission denied", std::nullopt, packageHint},
        {"lower case", "/dev/ttyACM0: permission denied", std::nullopt, packageHint},
        {"another problem", "/dev/ttyACM0: Unable to acquire exclusive lock on serial port",
         "/opt/qel.AppImage", busyHint},
    };
    showPage({});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // APPIMAGE is changed for the whole process, so it is unset again after the loop to keep
        // it from other tests.
        if (c.appImage) {
            ::setenv("APPIMAGE", c.appImage->c_str(), 1);
        } else {
            ::unsetenv("APPIMAGE");
        }
        // A busy device is always listed first; the hint still follows the problem listed after
        // it, so a permission problem is not hidden by the busy one.
        deliverAndSettle(
            wire::event::OpenProblems{{"/dev/ttyACM1: Device or resource busy", c.problem}}, {});
        // The message is a header, one line per problem, a blank line, then the hint.
        EXPECT_TRUE(showsLabel("A QEL was found but could not be opened:\n"
                               "/dev/ttyACM1: Device or resource busy\n" +
                               c.problem + "\n\n" + c.hint));
    }
    ::unsetenv("APPIMAGE");
}

TEST_F(HomePageTest, WritingReplacesTheWriteButtonUntilTheReport)
{
    struct Case {
        const char* name;
        bool ok;
        std::string title;
        std::string line;
    };
    const Case cases[] = {
        {"confirmed", true, "Write complete", "Stage: saved and confirmed"},
        {"failed", false, "Write problem", "Stage: the unit did not confirm"},
    };
    showPage({unitInfo("A", "Stage")});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Completing the scripted reply with an empty list means the engine took the write, and
        // the awaited result is empty likewise.
        auto written = state->write();
        engine.unitWrites.back().reply.complete({});
        ASSERT_TRUE(test::await(written).empty());
        settle();
        EXPECT_TRUE(showsLabel("Writing\u2026"));
        // While the write is pending, "Writing…" stands in the place of Write QEL.
        EXPECT_FALSE(isShown(button("Write QEL")));

        // Writing wins over the unit's settings being unknown meanwhile.
        deliverAndSettle(wire::event::Connected{"A", "/dev/ttyA"}, {unitInfo("A", std::nullopt)});
        // A reconnect that makes the settings unknown again does not replace "Writing…", and Read
        // stays insensitive.
        EXPECT_TRUE(showsLabel("Writing\u2026"));
        EXPECT_FALSE(button("Read QEL").get_sensitive());
        // Settings are delivered back so that the unit is known again before the write finishes.
        deliverAndSettle(wire::event::Settings{"A", sampleSettings("Stage")},
                         {unitInfo("A", "Stage")});

        // The reason text appears in the report only when ok is false; the confirmed case shows a
        // fixed line instead.
        deliverAndSettle(wire::event::WriteFinished{"A", c.ok, "the unit did not confirm"},
                         {unitInfo("A", "Stage")});
        EXPECT_FALSE(showsLabel("Writing\u2026"));
        EXPECT_TRUE(isShown(button("Write QEL")));
        Gtk::Window* report = test::shownWindow(c.title);
        ASSERT_NE(report, nullptr);
        // The report is announced as an alert and named by its title, for screen readers.
        EXPECT_EQ(test::accessibleRole(*report), ATK_ROLE_ALERT);
        EXPECT_EQ(test::accessibleName(*report), c.title);
        EXPECT_NE(test::findLabel(*report, c.line), nullptr);
        // Closing the report with OK leaves the next case to start with no report open.
        answer(c.title, "OK");
    }
}

// Write QEL hides under the keyboard focus while the write is pending. When
// the report closes, the focus goes back to it; a control the user went to
// meanwhile keeps the focus.
TEST_F(HomePageTest, TheFocusGoesBackToWriteWhenTheReportClosesUnlessItIsElsewhere)
{
    struct Case {
        const char* name;
        const char* goneTo; // where the user put the focus while writing
        const char* focused;
    };
    const Case cases[] = {
        {"left nowhere", nullptr, "Write QEL"},
        {"on Name", "Name", "Name"},
    };
    showPage({unitInfo("A", "Stage")});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Focus starts on Write QEL, which then hides while the write is pending, so the window
        // has no focus at all.
        button("Write QEL").grab_focus();
        auto written = state->write();
        engine.unitWrites.back().reply.complete({});
        ASSERT_TRUE(test::await(written).empty());
        settle();
        EXPECT_EQ(window->get_focus(), nullptr);
        // Moving the focus to another control meanwhile must keep it there once the report closes.
        if (c.goneTo != nullptr) button(c.goneTo).grab_focus();

        deliverAndSettle(wire::event::WriteFinished{"A", true, ""}, {unitInfo("A", "Stage")});
        answer("Write complete", "OK");
        EXPECT_EQ(window->get_focus(), &button(c.focused));
    }
}

// A write the engine refuses after its call was out long enough for Write
// QEL to give way to "Writing…": "Not written" gives the focus back too.
TEST_F(HomePageTest, TheFocusGoesBackToWriteWhenARefusalComesAfterTheButtonHid)
{
    showPage({unitInfo("A", "Stage")});
    button("Write QEL").grab_focus();
    // detach runs the page's own write handler without awaiting it, so settle() lets Write QEL
    // hide before the engine's reply arrives.
    detach(page().pageState().onWrite());
    settle();
    ASSERT_FALSE(isShown(button("Write QEL")));
    engine.unitWrites.back().reply.complete({"A is still confirming the previous write"});
    settle();
    answer("Not written", "OK");
    EXPECT_EQ(window->get_focus(), &button("Write QEL"));
}

// The report goes with the page, and its closing gives the focus to
// nothing that has gone.
TEST_F(HomePageTest, AWriteReportGoesWithThePage)
{
    showPage({unitInfo("A", "Stage")});
    button("Write QEL").grab_focus();
    auto written = state->write();
    engine.unitWrites.back().reply.complete({});
    ASSERT_TRUE(test::await(written).empty());
    deliverAndSettle(wire::event::WriteFinished{"A", true, ""}, {unitInfo("A", "Stage")});
    ASSERT_NE(test::shownWindow("Write complete"), nullptr);
    // Destroying the window destroys the page; the report must close with it.
    window.reset();
    EXPECT_TRUE(test::runUntil([] { return test::shownWindow("Write complete") == nullptr; }));
    // Pending callbacks run here, so a focus hand-back queued by the report's closing runs inside
    // the test, after the page is gone.
    test::runPending();
}

TEST_F(HomePageTest, ARefusedWriteSaysWhy)
{
    showPage({});
    detach(page().pageState().onWrite());
    // The refusal dialog appears asynchronously, so the test waits for it rather than checking at
    // once.
    ASSERT_TRUE(test::runUntil([] { return test::shownWindow("Not written") != nullptr; }));
    EXPECT_NE(test::findLabel(*test::shownWindow("Not written"), "No QEL connected."), nullptr);
    answer("Not written", "OK");
}

TEST_F(HomePageTest, ReadAsksBeforeDiscardingChangesAndReadsAtOnceWithout)
{
    showPage({unitInfo("A", "Stage")});
    // With no pending changes, Read goes straight to the engine, which records the unit's id, and
    // no question is shown.
    detach(page().pageState().onRead());
    EXPECT_EQ(engine.reads, (std::vector<std::string>{"A"}));
    EXPECT_EQ(test::shownWindow("Read QEL"), nullptr);

    state->setPendingName("Foyer");
    detach(page().pageState().onRead());
    ASSERT_NE(test::shownWindow("Read QEL"), nullptr);
    // Cancel keeps the pending name and sends no read.
    answer("Read QEL", "Cancel");
    EXPECT_EQ(state->pendingName(), "Foyer");
    EXPECT_EQ(engine.reads.size(), 1u);

    detach(page().pageState().onRead());
    // Continue discards the pending name and reads, so the reads grow to two.
    answer("Read QEL", "Continue");
    EXPECT_EQ(state->pendingName(), std::nullopt);
    EXPECT_EQ(engine.reads.size(), 2u);
}

TEST_F(HomePageTest, AWriteAskedAboutIsNotSentWhenThePageHasGone)
{
    // Ten edited channels, 9 and 10 enabled, for a unit that now has eight.
    showPage({unitInfo("A", "Stage", 10)});
    // The unit now reports eight channels while the edited settings still hold ten.
    deliverAndSettle(wire::event::Settings{"A", sampleSettings("Stage", 8)},
                     {unitInfo("A", "Stage", 8)});
    state->edit([](EditedSettings& edited) {
        // Indices 8 and 9 are channels 9 and 10, which the question names as the ones that will
        // not be written.
        edited.channels[8].channelEnable = true;
        edited.channels[9].channelEnable = true;
    });
    settle();
    detach(page().pageState().onWrite());
    const std::string title = "Some channels will not be written";
    Gtk::Window* question = test::shownWindow(title);
    ASSERT_NE(question, nullptr);
    EXPECT_NE(test::findLabel(*question, "Stage has 8 channels: channels 9\u201310 not written "
                                         "(enabled: 9, 10)\n\nWrite the rest?"),
              nullptr);
    window.reset(); // the page goes while the question is open, and the question with it
    EXPECT_TRUE(test::runUntil([&] { return test::shownWindow(title) == nullptr; }));
    // Destroying the page while the question is open must not let the question's closing go on to
    // the write.
    EXPECT_EQ(std::count(engine.calls.begin(), engine.calls.end(), "write_unit"), 0);
}

TEST_F(HomePageTest, AnUpdateLeavesAnOpenDialogAndItsFieldAlone)
{
    showPage({unitInfo("A", "Stage"), unitInfo("B", "Foyer")});
    button("Name").clicked();
    Gtk::Window* dialog = test::shownWindow("Name");
    ASSERT_NE(dialog, nullptr);
    auto* field = findNamed<Gtk::Entry>(*dialog, "Unit Name");
    ASSERT_NE(field, nullptr);
    // The cursor is set inside the text so the update below can be checked for moving it.
    field->set_text("Stage_2");
    field->set_position(3);
    ASSERT_TRUE(field->is_focus());

    // B gets new settings and A is renamed in the list; the page refreshes, showing "Desk",
    // without rebuilding the open dialog.
    deliverAndSettle(wire::event::Settings{"B", sampleSettings("Hall")},
                     {unitInfo("A", "Desk"), unitInfo("B", "Hall")});
    EXPECT_TRUE(showsLabel("Desk"));
    EXPECT_EQ(test::shownWindow("Name"), dialog);
    EXPECT_EQ(field->get_text(), "Stage_2");
    EXPECT_EQ(field->get_position(), 3);
    EXPECT_TRUE(field->is_focus());

    // Enter applies the field as the pending name, which differs from the unit's and shows in the
    // "differs" tone.
    findNamed<Gtk::Button>(*dialog, "Enter")->clicked();
    settle();
    EXPECT_EQ(state->pendingName(), "Stage_2");
    EXPECT_TRUE(hasClass(shownLabel("Stage_2"), "differs"));
}

TEST_F(HomePageTest, AFailureNobodyAwaitedIsShownOverTheWindow)
{
    showPage({});
    // With uncaught errors presented, a detached future that fails is shown as an alert over the
    // main window.
    app->presentUncaughtErrors();
    detach(Future<void>::failed(std::make_exception_ptr(std::runtime_error("list_units failed"))));
    const std::string title = "Something went wrong";
    ASSERT_TRUE(test::runUntil([&] { return test::shownWindow(title) != nullptr; }));
    Gtk::Window& dialog = *test::shownWindow(title);
    EXPECT_EQ(test::accessibleRole(dialog), ATK_ROLE_ALERT);
    // The error dialog is transient for the main window, so it stays over it.
    EXPECT_EQ(dialog.get_transient_for(), window.get());
    EXPECT_NE(test::findLabel(dialog, "list_units failed"), nullptr);
    answer(title, "OK");
}

TEST_F(HomePageTest, DeveloperModeShowsTheUnitsDetails)
{
    // The unit list is set up without showing the fixture's page, because a developer page is
    // built by hand with its last argument true.
    startedWith({unitInfo("A", "Stage")});
    window = std::make_unique<Gtk::Window>();
    SnackBar notes;
    auto* developerPage = Gtk::make_managed<HomePage>(*state, *presets, engine, notes, true);
    window->add(*developerPage);
    developerPage->show();
    window->show();
    Gtk::Expander* expander = nullptr;
    // The first expander below the window is taken as the developer details.
    for (Gtk::Widget* widget : test::widgetsBelow(*window))
        if (!expander) expander = dynamic_cast<Gtk::Expander*>(widget);
    ASSERT_NE(expander, nullptr);
    // Screen readers see none of the expander's own lines: it is named by
    // the title and described by the grey line.
    EXPECT_EQ(test::accessibleName(*expander), "DEVELOPER: unit details");
    EXPECT_TRUE(showsLabel("DEVELOPER: unit details"));
    // The version reads "?" until the engine reports one.
    const std::string details = "uuid A \u2022 /dev/ttyA \u2022 version ? \u2022 core scripted";
    EXPECT_TRUE(showsLabel(details));
    EXPECT_EQ(accessibleDescription(*expander), details);
    // Lines the engine dropped are counted beside the version, not in its
    // place.
    engine.emit(wire::event::Version{"A", "QEL 1.07"});
    // A second Version event that reports dropped lines is put in parentheses after the version
    // already known, not in its place.
    engine.emit(wire::event::Version{"A", "250000 text lines dropped"});
    const std::string counted = "uuid A \u2022 /dev/ttyA \u2022 QEL 1.07 (250000 text lines "
                                "dropped) \u2022 core scripted";
    EXPECT_TRUE(test::runUntil([&] { return showsLabel(counted); }));
    EXPECT_EQ(accessibleDescription(*expander), counted);

    // Collapsed, the settings text is no Tab stop and tells screen readers
    // it does not show; expanded, it shows.
    Gtk::Widget& settingsText = *expander->get_child();
    const auto reportsShowing = [&] {
        // The state set is a new reference, released after checking ATK_STATE_SHOWING.
        AtkStateSet* states = atk_object_ref_state_set(settingsText.get_accessible()->gobj());
        const bool showing = atk_state_set_contains_state(states, ATK_STATE_SHOWING);
        g_object_unref(states);
        return showing;
    };
    // Tab moves are tried only once the window is mapped.
    ASSERT_TRUE(test::runUntil([&] { return window->get_mapped(); }));
    // Sixty Tab presses go round the focus chain, and the collapsed settings text must never
    // receive the focus.
    for (int stop = 0; stop < 60; ++stop) {
        window->child_focus(Gtk::DIR_TAB_FORWARD);
        EXPECT_NE(window->get_focus(), &settingsText) << "Tab stop " << stop;
    }
    EXPECT_FALSE(test::isShown(settingsText));
    EXPECT_FALSE(reportsShowing());
    // Expanding must make the text show, which the test waits for through the main loop.
    expander->set_expanded(true);
    EXPECT_TRUE(test::runUntil([&] { return test::isShown(settingsText); }));
    // The window is destroyed here, while the local SnackBar the page was given still exists.
    window.reset();
}

} // namespace
} // namespace qel::ui::testing
