// The frequency dialog in-process, on a real X server (run through the
// display-test runner): what it opens with, what typing leaves in the field
// and which message it gets, where Up and Down lead, and which answers
// Enter, Cancel and Escape give. Keys are GTK events routed to the dialog
// as if from the X server; the end-to-end tests type with real keys.
#include "support/dialog_fixture.h"
#include "support/main_loop_wait.h"
#include "support/view_probe.h"
#include "views/frequency_dialog.h"

#include <gdk/gdkkeysyms.h>
#include <gtest/gtest.h>
#include <gtkmm/button.h>
#include <gtkmm/entry.h>
#include <memory>

namespace qel::ui {
namespace {

using test::findNamed;

constexpr std::int64_t kLow = 192000;
constexpr std::int64_t kHigh = 229975;

const std::string kEnterMhz = "Enter MHz, e.g. 216.025";
const std::string kBetween = "Must be between 192.000 and 229.975";
const std::string kStep = "The last digit must be 0 or 5";

class FrequencyDialogTest : public test::DialogFixture {
public:
    void TearDown() override
    {
        if (answer && !answer->isReady()) {
            pressKey(GDK_KEY_Escape);
            EXPECT_TRUE(test::runUntil([&] { return answer->isReady(); }));
        }
        answer.reset();
        DialogFixture::TearDown();
    }

    // Opens the dialog and waits until its field has the focus.
    void open(std::int64_t start, std::int64_t low = kLow, std::int64_t high = kHigh)
    {
        answer = FrequencyDialog::show(*page, start, low, high);
        ASSERT_TRUE(test::runUntil([&] { return test::shownWindow("Enter Frequency"); }));
        dialog = test::shownWindow("Enter Frequency");
        field = findNamed<Gtk::Entry>(*dialog, "Frequency (MHz)");
        ASSERT_NE(field, nullptr);
        ASSERT_TRUE(test::runUntil([&] { return field->has_focus(); }));
    }

    // Replaces the whole text as typing over a selection does: through the
    // field's filter.
    void type(const std::string& text)
    {
        field->select_region(0, -1);
        field->delete_selection();
        int position = 0;
        field->insert_text(text, static_cast<int>(text.size()), position);
    }

    // A key press to the dialog, which hands it to the focused field.
    void pressKey(guint keyval) { test::pressKey(*dialog, keyval); }

    // The message under the field: the red shown label in the dialog's
    // body, if any.
    std::string message()
    {
        for (Gtk::Widget* widget : test::widgetsBelow(*dialog)) {
            auto* label = dynamic_cast<Gtk::Label*>(widget);
            if (label != nullptr && test::isShown(*label) && test::hasClass(*label, "invalid"))
                return label->get_text();
        }
        return "";
    }

    bool enterEnabled() { return findNamed<Gtk::Button>(*dialog, "Enter")->get_sensitive(); }

    std::optional<Future<std::optional<std::int64_t>>> answer;
    Gtk::Window* dialog = nullptr;
    Gtk::Entry* field = nullptr;
};

TEST_F(FrequencyDialogTest, OpensWithTheFrequencyWhollySelectedInTheFocusedField)
{
    open(216025);
    EXPECT_EQ(test::accessibleRole(*dialog), ATK_ROLE_DIALOG);
    EXPECT_TRUE(dialog->get_modal());
    EXPECT_EQ(field->get_text(), "216.025");
    int start = 0;
    int end = 0;
    ASSERT_TRUE(field->get_selection_bounds(start, end));
    EXPECT_EQ(start, 0);
    EXPECT_EQ(end, 7);
    EXPECT_EQ(message(), "");
    EXPECT_TRUE(enterEnabled());
    EXPECT_TRUE(test::hasClass(*findNamed<Gtk::Button>(*dialog, "Enter"), "primary"));
}

TEST_F(FrequencyDialogTest, EveryEditIsFilteredAndCheckedAsTyped)
{
    open(216025);
    const struct {
        const char* typed;
        const char* shown;
        std::string message;
    } cases[] = {
        {"216.9", "216.9", ""},
        {"216.", "216.", ""},
        {"", "", kEnterMhz},
        {"2160", "2160", kEnterMhz},
        {".5", ".5", kEnterMhz},
        {"216.021", "216.021", kStep},
        {"300", "300", kBetween},
        {"2a1b6.x025", "216.025", ""}, // letters never appear
        {"216.0255", "216.025", ""},   // nor an eighth character
        {"-229,98", "22998", kEnterMhz},
    };
    for (const auto& c : cases) {
        type(c.typed);
        EXPECT_EQ(field->get_text(), c.shown) << c.typed;
        EXPECT_EQ(message(), c.message) << c.typed;
        EXPECT_EQ(enterEnabled(), c.message.empty()) << c.typed;
        EXPECT_EQ(test::hasClass(*field, "field-error"), !c.message.empty()) << c.typed;
    }
    type("216.025");
    int end = field->get_text_length();
    field->insert_text("5", 1, end);
    EXPECT_EQ(field->get_text(), "216.025") << "an eighth character typed at the end";
}

TEST_F(FrequencyDialogTest, UpAndDownStepFiveKilohertzWithinTheRange)
{
    open(216025);
    const struct {
        const char* text;
        guint key;
        const char* stepped;
    } cases[] = {
        {"216.023", GDK_KEY_Up, "216.025"},
        {"216.023", GDK_KEY_Down, "216.015"},
        {"216.9", GDK_KEY_Up, "216.905"},
        {"229.975", GDK_KEY_Up, "229.975"}, // the high bound holds
        {"192.000", GDK_KEY_Down, "192.000"}, // and the low one
        {"2160", GDK_KEY_Up, "216.030"},    // no value: from the starting frequency
        {"300", GDK_KEY_KP_Down, "229.975"},
    };
    for (const auto& c : cases) {
        type(c.text);
        pressKey(c.key);
        EXPECT_EQ(field->get_text(), c.stepped) << c.text;
        EXPECT_EQ(message(), "") << c.text;
        EXPECT_TRUE(enterEnabled()) << c.text;
        EXPECT_TRUE(field->has_focus()) << "the arrow keys stay in the field";
    }
}

TEST_F(FrequencyDialogTest, TheEnterKeyAndButtonAnswerOnlyAValidFrequency)
{
    open(216025);
    type("216.021");
    pressKey(GDK_KEY_Return);
    test::runPending();
    EXPECT_FALSE(answer->isReady());
    findNamed<Gtk::Button>(*dialog, "Enter")->clicked();
    EXPECT_FALSE(answer->isReady());

    type("216.02");
    pressKey(GDK_KEY_Return);
    ASSERT_TRUE(test::runUntil([&] { return answer->isReady(); }));
    EXPECT_EQ(answer->get(), 216020);
    EXPECT_TRUE(test::runUntil([] { return test::shownWindow("Enter Frequency") == nullptr; }));

    open(216025);
    type("229.9");
    findNamed<Gtk::Button>(*dialog, "Enter")->clicked();
    ASSERT_TRUE(answer->isReady());
    EXPECT_EQ(answer->get(), 229900);
}

TEST_F(FrequencyDialogTest, CancelAndEscapeAnswerNothing)
{
    open(216025);
    type("216.1");
    findNamed<Gtk::Button>(*dialog, "Cancel")->clicked();
    ASSERT_TRUE(answer->isReady());
    EXPECT_EQ(answer->get(), std::nullopt);

    open(216025);
    pressKey(GDK_KEY_Escape);
    ASSERT_TRUE(test::runUntil([&] { return answer->isReady(); }));
    EXPECT_EQ(answer->get(), std::nullopt);
}

TEST_F(FrequencyDialogTest, AnEmptyRangeRefusesEveryValueAndTheArrowsLeaveTheText)
{
    // All units selected, with ranges that do not overlap.
    open(216025, 217000, 215000);
    EXPECT_EQ(message(), "Must be between 217.000 and 215.000");
    EXPECT_FALSE(enterEnabled());
    pressKey(GDK_KEY_Up);
    EXPECT_EQ(field->get_text(), "216.025");
    pressKey(GDK_KEY_Down);
    EXPECT_EQ(field->get_text(), "216.025");
    pressKey(GDK_KEY_Return);
    test::runPending();
    EXPECT_FALSE(answer->isReady());
}

} // namespace
} // namespace qel::ui
