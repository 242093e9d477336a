// The dialogs in-process, on a real X server (run through the display-test
// runner): the unit name's rules as tables, and the shared dialog
// foundation as the user meets it through three dialogs: modal and
// transient over the window, found by role and title, answering through
// their futures, with Escape and a press on the window behind answering
// "no result"; the page, and a dialog behind another, dimmed exactly while
// a dialog stands in front of them. Real key presses and clicks from
// outside the process are the end-to-end tests' (ui/tests/e2e); here the
// events are made in-process and go through GTK's own event routing.
#include "support/dialog_fixture.h"
#include "support/main_loop_wait.h"
#include "support/view_probe.h"
#include "views/confirm_dialog.h"
#include "views/message_dialog.h"
#include "views/unit_name_dialog.h"
#include "views/unit_name_rules.h"

#include <gdk/gdkkeysyms.h>
#include <gtest/gtest.h>
#include <gtkmm/button.h>
#include <gtkmm/entry.h>
#include <gtkmm/label.h>
#include <memory>
#include <optional>

namespace qel::ui {
namespace {

using test::findNamed;

TEST(UnitNameRules, FilterEachEdit)
{
    struct Case {
        const char* inserted;
        std::size_t room;
        const char* kept;
    };
    const Case cases[] = {
        {"my unit 1", 15, "my_unit_1"},
        {"tab\there", 15, "tab_here"},
        {"Stage-A_2", 15, "Stage-A_2"},
        {"a.b,c!d/e", 15, "abcde"},
        {"caf\u00e9 \u00fcber", 15, "caf_ber"},
        {"0123456789abcdefgh", 15, "0123456789abcde"},
        {"x", 0, ""}, // a sixteenth character
        {"a b", 2, "a_"},
        {"", 15, ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(filterUnitNameInput(c.inserted, c.room), c.kept) << c.inserted;
}

TEST(UnitNameRules, ValidNames)
{
    for (const char* valid : {"a", "Stage-A_2", "012345678901234"})
        EXPECT_TRUE(isValidUnitName(valid)) << valid;
    for (const char* invalid : {"", "Stage.A", "0123456789012345", "my unit", "caf\u00e9"})
        EXPECT_FALSE(isValidUnitName(invalid)) << invalid;
}

class DialogTest : public test::DialogFixture {
public:
    Gtk::Window& shown(const std::string& title)
    {
        Gtk::Window* dialog = nullptr;
        EXPECT_TRUE(test::runUntil([&] { return (dialog = test::shownWindow(title)) != nullptr; }))
            << title;
        if (dialog == nullptr) throw std::runtime_error("no dialog " + title);
        return *dialog;
    }

    static Gtk::Button& button(Gtk::Window& dialog, const std::string& name)
    {
        return *findNamed<Gtk::Button>(dialog, name);
    }

    // A press (or another event) of the first mouse button on `target`,
    // routed by GTK as one from the X server: to the modal dialog when one
    // holds the grab.
    static void buttonEventOn(Gtk::Window& target, GdkEventType type = GDK_BUTTON_PRESS,
                              guint32 time = GDK_CURRENT_TIME)
    {
        GdkEvent* event = gdk_event_new(type);
        event->button.window = GDK_WINDOW(g_object_ref(target.get_window()->gobj()));
        event->button.send_event = TRUE;
        event->button.time = time;
        event->button.button = 1;
        event->button.x = 10;
        event->button.y = 10;
        gdk_event_set_device(
            event, gdk_seat_get_pointer(gdk_display_get_default_seat(gdk_display_get_default())));
        gtk_main_do_event(event);
        gdk_event_free(event);
    }

    void waitClosed(const std::string& title)
    {
        EXPECT_TRUE(test::runUntil([&] { return test::shownWindow(title) == nullptr; })) << title;
    }

    // A question over a dialog, as "Delete preset" over the presets.
    struct Stacked {
        Future<void> behindClosed;
        Future<bool> answer;
    };
    Stacked askOverADialog()
    {
        auto behindClosed = showMessageDialog(*page, "Presets", {"a dialog behind"});
        auto answer = showConfirmDialog(button(shown("Presets"), "OK"), "Delete preset", "Delete?");
        shown("Delete preset");
        return {std::move(behindClosed), std::move(answer)};
    }
};

TEST_F(DialogTest, AMessageDialogIsAModalAlertOverTheWindow)
{
    auto closed =
        showMessageDialog(*page, "Write complete", {"SIM-1001: saved and confirmed", "x"});
    EXPECT_FALSE(closed.isReady()) << "showing a dialog never waits for it";
    Gtk::Window& dialog = shown("Write complete");
    EXPECT_TRUE(dialog.get_modal());
    EXPECT_EQ(dialog.get_transient_for(), window.get());
    EXPECT_EQ(test::accessibleRole(dialog), ATK_ROLE_ALERT);
    EXPECT_EQ(test::accessibleName(dialog), "Write complete");
    EXPECT_TRUE(test::hasClass(dialog, "qel-dialog"));
    const auto labels = test::shownLabels(dialog);
    EXPECT_EQ(labels, (std::vector<std::string>{"Write complete", "SIM-1001: saved and confirmed",
                                                "x", "OK"}));
    EXPECT_TRUE(test::hasClass(button(dialog, "OK"), "primary"));
    button(dialog, "OK").clicked();
    EXPECT_TRUE(closed.isReady());
    waitClosed("Write complete");
}

TEST_F(DialogTest, AConfirmDialogAnswersTrueOnlyForContinue)
{
    struct Case {
        const char* name;
        std::function<void(DialogTest&, Gtk::Window&)> act;
        bool answer;
    };
    const Case cases[] = {
        {"Continue", [](DialogTest&, Gtk::Window& d) { button(d, "Continue").clicked(); }, true},
        {"Cancel", [](DialogTest&, Gtk::Window& d) { button(d, "Cancel").clicked(); }, false},
        {"Escape", [](DialogTest&, Gtk::Window& d) { test::pressKey(d, GDK_KEY_Escape); }, false},
        {"a press on the window behind",
         [](DialogTest& t, Gtk::Window&) { buttonEventOn(*t.window); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto answer = showConfirmDialog(*page, "Read QEL", "Discard the changes?");
        Gtk::Window& dialog = shown("Read QEL");
        EXPECT_EQ(test::accessibleRole(dialog), ATK_ROLE_ALERT);
        EXPECT_TRUE(test::hasClass(button(dialog, "Continue"), "primary"));
        EXPECT_TRUE(test::hasClass(button(dialog, "Cancel"), "text"));
        c.act(*this, dialog);
        ASSERT_TRUE(answer.isReady());
        EXPECT_EQ(answer.get(), c.answer);
        waitClosed("Read QEL");
    }
}

TEST_F(DialogTest, APressOnTheDialogItselfKeepsItOpen)
{
    auto answer = showConfirmDialog(*page, "Read QEL", "Discard the changes?");
    Gtk::Window& dialog = shown("Read QEL");
    buttonEventOn(dialog);
    EXPECT_FALSE(answer.isReady());
    test::pressKey(dialog, GDK_KEY_Escape);
    ASSERT_TRUE(answer.isReady());
    EXPECT_FALSE(answer.get());
    waitClosed("Read QEL");
}

TEST_F(DialogTest, ThePageIsDimmedExactlyWhileADialogIsOpenHoweverItCloses)
{
    struct Case {
        const char* name;
        std::function<void(DialogTest&, Gtk::Window&)> close;
    };
    const Case cases[] = {
        {"its button", [](DialogTest&, Gtk::Window& d) { button(d, "Cancel").clicked(); }},
        {"Escape", [](DialogTest&, Gtk::Window& d) { test::pressKey(d, GDK_KEY_Escape); }},
        {"a press on the window behind",
         [](DialogTest& t, Gtk::Window&) { buttonEventOn(*t.window); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(test::isDimmed(*window));
        auto answer = showConfirmDialog(*page, "Read QEL", "Discard the changes?");
        Gtk::Window& dialog = shown("Read QEL");
        EXPECT_TRUE(test::isDimmed(*window));
        EXPECT_FALSE(test::isDimmed(dialog));
        c.close(*this, dialog);
        waitClosed("Read QEL");
        EXPECT_FALSE(test::isDimmed(*window));
    }
}

// A question over a dialog (as "Delete preset" over the presets), and a
// message over the page while a dialog is open (as "Write complete" over
// the presets): the one in front is never dimmed, everything behind it is.
TEST_F(DialogTest, OfTwoOpenDialogsTheOneBehindIsDimmedToo)
{
    auto stacked = askOverADialog();
    Gtk::Window& behind = shown("Presets");
    Gtk::Window& front = shown("Delete preset");
    EXPECT_TRUE(test::isDimmed(*window));
    EXPECT_TRUE(test::isDimmed(behind));
    EXPECT_FALSE(test::isDimmed(front));
    button(front, "Cancel").clicked();
    waitClosed("Delete preset");
    EXPECT_FALSE(test::isDimmed(behind));
    EXPECT_TRUE(test::isDimmed(*window));

    auto report = showMessageDialog(*page, "Write complete", {"SIM-1001: saved and confirmed"});
    Gtk::Window& over = shown("Write complete");
    EXPECT_TRUE(test::isDimmed(behind));
    EXPECT_FALSE(test::isDimmed(over));
    button(over, "OK").clicked();
    waitClosed("Write complete");
    EXPECT_FALSE(test::isDimmed(behind));

    button(behind, "OK").clicked();
    waitClosed("Presets");
    EXPECT_FALSE(test::isDimmed(*window));
}

TEST_F(DialogTest, ADialogGoesUnansweredWithTheDialogItWasOpenedOver)
{
    auto stacked = askOverADialog();
    gtk_widget_destroy(GTK_WIDGET(shown("Presets").gobj()));
    waitClosed("Delete preset");
    waitClosed("Presets");
    ASSERT_TRUE(stacked.answer.isReady());
    EXPECT_FALSE(stacked.answer.get());
    EXPECT_TRUE(stacked.behindClosed.isReady());
    EXPECT_FALSE(test::isDimmed(*window));
}

TEST_F(DialogTest, TheNameDialogFiltersWhatIsTypedAndEntersOnlyAValidName)
{
    auto answer = UnitNameDialog::show(*page, "SIM-1001");
    Gtk::Window& dialog = shown("Name");
    EXPECT_EQ(test::accessibleRole(dialog), ATK_ROLE_DIALOG);
    auto* field = findNamed<Gtk::Entry>(dialog, "Unit Name");
    ASSERT_NE(field, nullptr);
    EXPECT_TRUE(field->is_focus());
    EXPECT_EQ(field->get_text(), "SIM-1001");
    EXPECT_TRUE(test::shownLabels(dialog).size() > 0);
    EXPECT_NE(test::findLabel(dialog, "Up to 15 letters, digits, - or _"), nullptr);

    field->set_text("");
    EXPECT_NE(test::findLabel(dialog, "Enter 1 to 15 letters, digits, - or _"), nullptr);
    EXPECT_FALSE(button(dialog, "Enter").get_sensitive());
    field->activate(); // the Enter key in an invalid field does nothing
    EXPECT_FALSE(answer.isReady());

    int position = 0;
    field->insert_text("my unit 1", -1, position);
    EXPECT_EQ(field->get_text(), "my_unit_1");
    EXPECT_EQ(position, 9);
    field->insert_text("234567 89", -1, position);
    EXPECT_EQ(field->get_text(), "my_unit_1234567") << "cut at 15 characters";
    EXPECT_TRUE(button(dialog, "Enter").get_sensitive());
    field->activate();
    ASSERT_TRUE(answer.isReady());
    EXPECT_EQ(answer.get(), "my_unit_1234567");
    waitClosed("Name");
}

TEST_F(DialogTest, TheNameDialogTakesABrokenInitialNameAsItIs)
{
    auto answer = UnitNameDialog::show(*page, "Stage.A");
    Gtk::Window& dialog = shown("Name");
    auto* field = findNamed<Gtk::Entry>(dialog, "Unit Name");
    EXPECT_EQ(field->get_text(), "Stage.A");
    EXPECT_NE(test::findLabel(dialog, "Enter 1 to 15 letters, digits, - or _"), nullptr);
    EXPECT_FALSE(button(dialog, "Enter").get_sensitive());
    button(dialog, "Cancel").clicked();
    ASSERT_TRUE(answer.isReady());
    EXPECT_EQ(answer.get(), std::nullopt);
    waitClosed("Name");
}

TEST_F(DialogTest, TheNameDialogAnswersNothingWhenDismissed)
{
    for (const bool byEscape : {true, false}) {
        SCOPED_TRACE(byEscape ? "Escape" : "a press on the window behind");
        auto answer = UnitNameDialog::show(*page, "SIM-1001");
        Gtk::Window& dialog = shown("Name");
        if (byEscape) {
            test::pressKey(dialog, GDK_KEY_Escape);
        } else {
            buttonEventOn(*window);
        }
        ASSERT_TRUE(answer.isReady());
        EXPECT_EQ(answer.get(), std::nullopt);
        waitClosed("Name");
    }
}

TEST_F(DialogTest, TheSecondPressOfTheOpeningDoubleClickKeepsTheDialogOpen)
{
    // The first click's release opens the dialog; the second press lands on
    // the window behind, where GTK hands it to the modal dialog.
    constexpr guint32 kOpenedAt = 100000;
    std::optional<Future<void>> closed;
    window->signal_button_release_event().connect([&](GdkEventButton*) {
        const std::vector<std::string> lines{"!"};
        closed = showMessageDialog(*page, "Opened", lines);
        return true;
    });
    buttonEventOn(*window, GDK_BUTTON_RELEASE, kOpenedAt);
    shown("Opened");
    buttonEventOn(*window, GDK_BUTTON_PRESS, kOpenedAt + 150);
    buttonEventOn(*window, GDK_2BUTTON_PRESS, kOpenedAt + 150);
    test::runPending();
    ASSERT_TRUE(closed);
    EXPECT_FALSE(closed->isReady());
    EXPECT_NE(test::shownWindow("Opened"), nullptr);

    // A later press outside is a click beside the dialog.
    buttonEventOn(*window, GDK_BUTTON_PRESS, kOpenedAt + 5000);
    EXPECT_TRUE(closed->isReady());
    waitClosed("Opened");
}

TEST_F(DialogTest, ADialogOpenedFromAnAnswerFollowsTheOneThatClosed)
{
    // A handler that asks one question after another gets the second dialog
    // once the first has gone, never both at once.
    bool second = false;
    detach([](Gtk::Widget& over, bool& second) -> Future<void> {
        const bool proceed = co_await showConfirmDialog(over, "First", "?");
        if (!proceed) co_return;
        EXPECT_EQ(test::shownWindow("First"), nullptr);
        second = true;
        // Made before the co_await: g++ 12 miscompiles a braced list inside it.
        const std::vector<std::string> lines{"!"};
        co_await showMessageDialog(over, "Second", lines);
    }(*page, second));
    button(shown("First"), "Continue").clicked();
    EXPECT_TRUE(second);
    Gtk::Window& next = shown("Second");
    EXPECT_TRUE(next.get_modal());
    button(next, "OK").clicked();
    waitClosed("Second");
}

} // namespace
} // namespace qel::ui
