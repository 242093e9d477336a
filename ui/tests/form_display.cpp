// The settings form in the real page, in-process on a real X server (run
// through the display-test runner), over the AppState of a scripted engine:
// its rows and their order, the grid's columns as the window changes, the
// drop-downs' entries and colours, the two inline fields (filters, colours,
// hints, the errors they record, the text they keep across updates and the
// values they take after a read or a preset), and intents that reach the
// state once without the page's updates echoing them.
#include "support/form_sample_options.h"
#include "support/form_widget_census.h"
#include "support/view_page_fixture.h"
#include "views/setting_row.h"
#include "views/settings_form.h"

#include <cstdlib>
#include <gtkmm/comboboxtext.h>
#include <gtkmm/entry.h>
#include <gtkmm/switch.h>

namespace qel::ui::testing {
namespace {

using test::hasClass;
using test::isShown;

const std::vector<std::string> kDefaultRows{
    "Voice Prompts", "Boot Announce",    "Gain Boost", "Delay (ms)", "Headphone Mode",
    "LED",           "Squelch",          "A/B Button", "* Button",   "Compander",
    "Battery Type",  "Encryption (hex)", "Bass Boost"};

class SettingsFormTest : public PageFixture {
public:
    void SetUp() override
    {
        PageFixture::SetUp();
        engine.options = sampleOptions();
    }

    SettingsForm& form()
    {
        // The form is found by its "settings-form" style class and cast down, and each call
        // searches the window afresh rather than keeping a pointer.
        return *dynamic_cast<SettingsForm*>(test::findWithClass(*window, "settings-form"));
    }

    Gtk::ComboBoxText& choice(const std::string& name) { return named<Gtk::ComboBoxText>(name); }
    Gtk::Entry& field(const std::string& name) { return named<Gtk::Entry>(name); }

    std::vector<std::string> entries(const std::string& name)
    {
        return test::comboTexts(choice(name));
    }

    // The hint line under an inline field, when it shows.
    bool showsHint(Gtk::Entry& entry, const std::string& hint)
    {
        // Only the entry's own parent is searched, so the same text elsewhere on the page does not
        // count. A hint counts only while its label is both shown and carries the "invalid" class;
        // a label that exists but is hidden reads as no hint.
        Gtk::Label* label = test::findLabel(*entry.get_parent(), hint);
        return label != nullptr && isShown(*label) && hasClass(*label, "invalid");
    }

    AppState::FieldErrors errors() const { return state->fieldErrors(); }

    // Where the widget stands in the window once the window is laid out.
    int laidOutTop(Gtk::Widget& widget)
    {
        // Runs any pending size allocation first, so the position read below reflects the latest
        // text and hint rather than the layout from before the last change.
        gtk_container_check_resize(GTK_CONTAINER(window->gobj()));
        int x = 0;
        int y = 0;
        // Maps the widget's origin into window coordinates. Only y is kept, since the delay test
        // checks that the field does not move down when its hint appears.
        widget.translate_coordinates(*window, 0, 0, x, y);
        return y;
    }
};

// Walks the form's direct children in their order and keeps only SettingRows. Each key is
// "setting-" plus the label, and stripping that prefix gives names comparable with kDefaultRows,
// e.g. "setting-LED" becomes "LED".
std::vector<std::string> rowLabels(SettingsForm& form)
{
    std::vector<std::string> labels;
    for (Gtk::Widget* child : form.get_children()) {
        auto* row = dynamic_cast<SettingRow*>(child);
        if (row != nullptr) labels.push_back(row->key().substr(std::string("setting-").size()));
    }
    return labels;
}

TEST_F(SettingsFormTest, HasThirteenRowsWithChargeInDeveloperModeAndRfModeWhenOffered)
{
    // This test builds forms itself rather than through showPage, so GTK is set up here first.
    test::initGtk();
    // Copies the list and puts the new row just after the first match of after. For example,
    // with(kDefaultRows, "LED", "Charge") puts Charge at index 6, between LED and Squelch.
    auto with = [](std::vector<std::string> rows, const char* after, const char* row) {
        rows.insert(std::find(rows.begin(), rows.end(), after) + 1, row);
        return rows;
    };
    const struct {
        bool developerMode;
        bool rfModeEnabled;
        std::vector<std::string> rows;
    } cases[] = {
        {false, false, kDefaultRows},
        {true, false, with(kDefaultRows, "LED", "Charge")},
        {false, true, with(kDefaultRows, "* Button", "RF Mode")},
        {true, true, with(with(kDefaultRows, "LED", "Charge"), "* Button", "RF Mode")},
    };
    // Guards the thirteen in the test's name, so a changed default list fails here before the case
    // comparisons.
    ASSERT_EQ(kDefaultRows.size(), 13u);
    for (const auto& c : cases) {
        // The RF feature goes on the engine before makeState, so each case gets a fresh state that
        // reports it; developer mode goes straight to the form's constructor.
        engine.features.rfModeEnabled = c.rfModeEnabled;
        makeState();
        SettingsForm settingsForm(*state, engine, c.developerMode);
        EXPECT_EQ(rowLabels(settingsForm), c.rows)
            << "developer mode " << c.developerMode << ", RF mode " << c.rfModeEnabled;
    }
}

TEST_F(SettingsFormTest, LabelsAreUpperCased)
{
    showPage({unitInfo("A", "Stage")});
    for (const char* label : {"VOICE PROMPTS", "GAIN BOOST", "DELAY (MS)", "LED", "* BUTTON",
                              "ENCRYPTION (HEX)", "BASS BOOST"}) {
        // Labels are matched by their upper-cased text, e.g. "Delay (ms)" shows as "DELAY (MS)",
        // while the widget names used elsewhere keep the original case.
        EXPECT_TRUE(hasClass(shownLabel(label), "setting-label")) << label;
    }
}

TEST_F(SettingsFormTest, TheGridTakesItsColumnsFromItsWidthAndFollowsTheWindow)
{
    showPage({unitInfo("A", "Stage")});
    SettingRow& first = *form().row("setting-Voice Prompts");
    SettingRow& second = *form().row("setting-Boot Announce");
    // The widths shrink and then grow back, so the grid must follow both ways. The wait requires
    // the column count to match formColumns of the form's own allocated width, not the window's.
    for (const int windowWidth : {1100, 700, 560, 1300}) {
        window->resize(windowWidth, 900);
        ASSERT_TRUE(test::runUntil([&] {
            return form().get_allocated_width() > 0 &&
                   form().columns() == formColumns(form().get_allocated_width()) &&
                   window->get_allocated_width() == windowWidth;
        })) << windowWidth;
        const int columns = form().columns();
        const int width = form().get_allocated_width();
        // Integer division shares the width left after the gaps. Were the spacing 12, a 960-wide
        // form in 3 columns would give (960 - 24) / 3 = 312 per row.
        const int rowWidth = (width - (columns - 1) * kFormSpacing) / columns;
        EXPECT_EQ(first.get_allocated_width(), rowWidth) << windowWidth;
        // Rows are 56 high, and the checks below use 56 plus the spacing as the step from one line
        // to the next.
        EXPECT_EQ(first.get_allocated_height(), 56);
        // The second row is beside the first, or under it in one column;
        // the row after the first line starts the second line.
        Gtk::Allocation a = first.get_allocation();
        Gtk::Allocation b = second.get_allocation();
        if (columns > 1) {
            EXPECT_EQ(b.get_x(), a.get_x() + rowWidth + kFormSpacing);
            EXPECT_EQ(b.get_y(), a.get_y());
        } else {
            EXPECT_EQ(b.get_x(), a.get_x());
            EXPECT_EQ(b.get_y(), a.get_y() + 56 + kFormSpacing);
        }
        const std::vector<std::string> rows = rowLabels(form());
        // The row at index columns opens the second line; with 3 columns that is index 3, "Delay
        // (ms)" in the default order. Using at() throws rather than reading past the end.
        SettingRow& nextLine = *form().row("setting-" + rows.at(static_cast<std::size_t>(columns)));
        EXPECT_EQ(nextLine.get_allocation().get_x(), a.get_x());
        EXPECT_EQ(nextLine.get_allocation().get_y(), a.get_y() + 56 + kFormSpacing);
    }
}

TEST_F(SettingsFormTest, DropDownsOfferTheOptionsAndTheCurrentValueLast)
{
    wire::QelSettings unit = sampleSettings("Stage");
    unit.led = "7"; // a value the engine has no label for
    unit.squelch = "MED";
    unit.audioEq = "BOOST_LOW";
    showPage({unitInfo("A", unit)});

    // The unlabelled current value is appended after the engine's options. It stays "equal"
    // because it matches the unit.
    EXPECT_EQ(entries("LED"), (std::vector<std::string>{"OFF", "ON", "DIM", "Unknown (7)"}));
    EXPECT_EQ(choice("LED").get_active_text(), "Unknown (7)");
    EXPECT_TRUE(hasClass(choice("LED"), "equal"));
    // The squelch offers its own three, not the engine's list.
    EXPECT_EQ(entries("Squelch"), (std::vector<std::string>{"LOW", "MEDIUM", "HIGH"}));
    EXPECT_EQ(choice("Squelch").get_active_text(), "MEDIUM");
    EXPECT_EQ(choice("Bass Boost").get_active_text(), "+3");

    // The count is reset so it covers only this edit. set_active_id reaches the state at once
    // (checked before settle), and settle lets the page's update run, which must not notify again.
    notifications = 0;
    choice("LED").set_active_id("DIM");
    EXPECT_EQ(state->edited().led, "DIM");
    settle();
    EXPECT_EQ(notifications, 1) << "one edit, and the page's update did not echo it";
    // Once a labelled value is chosen, the "Unknown (7)" entry is gone.
    EXPECT_EQ(entries("LED"), (std::vector<std::string>{"OFF", "ON", "DIM"}));
    EXPECT_EQ(choice("LED").get_active_text(), "DIM");
    EXPECT_TRUE(hasClass(choice("LED"), "differs"));
}

TEST_F(SettingsFormTest, AnOpenDropDownStaysOpenWhileThePageUpdates)
{
    showPage({unitInfo("A", "Stage")});
    Gtk::ComboBoxText& compander = choice("Compander");
    compander.popup();
    // The popup opens asynchronously, so the test waits for the property before counting widgets.
    ASSERT_TRUE(test::runUntil([&] { return compander.property_popup_shown().get_value(); }));
    // A count of zero created and destroyed from here shows that the update changed the existing
    // widgets in place.
    const test::WidgetCensus census(*window);

    // One edit changes an unrelated switch and the open drop-down's own value together.
    state->edit([](EditedSettings& edited) {
        edited.gainBoost = true;
        edited.compander = "COMPANDER2";
    });
    settle();
    EXPECT_TRUE(compander.property_popup_shown().get_value());
    EXPECT_EQ(compander.get_active_text(), "COMPANDER2");
    EXPECT_TRUE(hasClass(compander, "differs"));
    EXPECT_EQ(census.count().created, 0u);
    EXPECT_EQ(census.count().destroyed, 0u);
    // Closes the popup before the fixture tears the page down.
    compander.popdown();
}

TEST_F(SettingsFormTest, SwitchesAndTheChargeGoThroughTheStateOnce)
{
    ::setenv("QEL_DEVELOPER", "1", 1);
    // QEL_DEVELOPER is set only around showPage, so this page is built in developer mode with its
    // Charge row. Unsetting it right after keeps it from reaching later tests.
    showPage({unitInfo("A", "Stage")});
    ::unsetenv("QEL_DEVELOPER");
    notifications = 0;

    Gtk::Switch& boot = named<Gtk::Switch>("Boot Announce");
    EXPECT_TRUE(boot.get_active());
    EXPECT_TRUE(hasClass(boot, "equal"));
    // The unit's value is on, so switching it off changes the edited settings at once. After
    // settle the class flips and exactly one notification has come.
    boot.set_active(false);
    EXPECT_FALSE(state->edited().bootAnnounce);
    settle();
    EXPECT_TRUE(hasClass(boot, "differs"));
    EXPECT_EQ(notifications, 1);

    // The charge shows the unit's own until it is chosen.
    Gtk::ComboBoxText& charge = choice("Charge");
    // With nothing chosen yet, the drop-down shows the unit's own charge.
    EXPECT_EQ(charge.get_active_text(), "ENABLED");
    charge.set_active_id("FAST");
    // The flag records that a charge was chosen, so effectiveCharge gives the edited value instead
    // of the unit's.
    EXPECT_TRUE(state->edited().chargeEdited);
    EXPECT_EQ(state->effectiveCharge(), "FAST");
    settle();
    EXPECT_EQ(notifications, 2);
    EXPECT_TRUE(hasClass(charge, "differs"));
}

TEST_F(SettingsFormTest, TheDelayIsRedWithItsHintAndErrorUntilItIsAValidDelay)
{
    showPage({unitInfo("A", "Stage")}); // the unit's delay is 120 ms
    Gtk::Entry& delay = field("Delay (ms)");
    EXPECT_EQ(delay.get_text(), "120");
    EXPECT_TRUE(hasClass(delay, "equal"));
    EXPECT_FALSE(showsHint(delay, "0-400"));
    // The top is taken while the value is valid and the hint hidden.
    const int top = laidOutTop(delay);

    // 401 is one past the range: the field turns red, the state records the error under "Delay",
    // and the edited value keeps 120.
    delay.set_text("401");
    settle();
    EXPECT_TRUE(hasClass(delay, "invalid"));
    EXPECT_TRUE(showsHint(delay, "0-400"));
    EXPECT_EQ(laidOutTop(delay), top) << "the hint's line was there already";
    EXPECT_EQ(errors(), (AppState::FieldErrors{{"Delay", "must be 0 to 400"}}));
    EXPECT_EQ(state->edited().delayMs, 120) << "the last valid value stays";

    delay.set_text("400");
    settle();
    EXPECT_TRUE(errors().empty());
    EXPECT_EQ(state->edited().delayMs, 400);
    EXPECT_TRUE(hasClass(delay, "differs"));
    EXPECT_FALSE(showsHint(delay, "0-400"));

    // Empty text is an error too, not a zero.
    delay.set_text("");
    settle();
    EXPECT_TRUE(hasClass(delay, "invalid"));
    EXPECT_EQ(errors(), (AppState::FieldErrors{{"Delay", "must be 0 to 400"}}));

    // Digits only, four at most.
    delay.set_text("1a2b0");
    // The filter keeps only the digits 1, 2 and 0, giving "120". That equals the unit's value, so
    // the field is "equal" with no error.
    EXPECT_EQ(delay.get_text(), "120");
    settle();
    EXPECT_TRUE(hasClass(delay, "equal"));
    EXPECT_TRUE(errors().empty());
    // Cut to four digits even though 1234 is out of range.
    delay.set_text("12345");
    EXPECT_EQ(delay.get_text(), "1234");
}

TEST_F(SettingsFormTest, TheEncryptionCodeKeepsSixHexDigitsInCapitals)
{
    showPage({unitInfo("A", "Stage")}); // the unit's code is 00A1B2
    Gtk::Entry& code = field("Encryption (hex)");
    EXPECT_EQ(code.get_text(), "00A1B2");
    EXPECT_TRUE(hasClass(code, "equal"));

    // Lower case is shown in capitals. Five digits are one short, so the state keeps the last
    // valid code.
    code.set_text("abc12");
    settle();
    EXPECT_EQ(code.get_text(), "ABC12");
    EXPECT_TRUE(hasClass(code, "invalid"));
    EXPECT_TRUE(showsHint(code, "6 hex digits"));
    EXPECT_EQ(errors(), (AppState::FieldErrors{{"Encryption", "must be exactly 6 hex digits"}}));
    EXPECT_EQ(state->edited().encryption, "00A1B2");

    // end starts after the last character, so each insert below goes at the end.
    int end = code.get_text_length();
    code.insert_text("xyz", 3, end);
    EXPECT_EQ(code.get_text(), "ABC12") << "letters g to z never appear";
    code.insert_text("3", 1, end);
    settle();
    EXPECT_EQ(code.get_text(), "ABC123");
    EXPECT_TRUE(errors().empty());
    EXPECT_EQ(state->edited().encryption, "ABC123");
    EXPECT_TRUE(hasClass(code, "differs"));
    EXPECT_FALSE(showsHint(code, "6 hex digits"));
    // Six digits leave no room, so the seventh is dropped whole.
    code.insert_text("4", 1, end);
    EXPECT_EQ(code.get_text(), "ABC123") << "a seventh digit";
}

TEST_F(SettingsFormTest, TheFieldBeingTypedInKeepsItsTextCaretAndSelectionAcrossUpdates)
{
    showPage({unitInfo("A", "Stage")});
    Gtk::Entry& delay = field("Delay (ms)");
    delay.grab_focus();
    // The field has the focus, an invalid text and a selection before the updates.
    delay.set_text("4011"); // invalid, and kept as typed
    delay.select_region(1, 3);
    const test::WidgetCensus census(*window);

    // An unrelated edit and re-selecting the same unit both make the page update. The focused
    // field must come through unchanged, with no widgets made or destroyed.
    state->edit([](EditedSettings& edited) { edited.gainBoost = !edited.gainBoost; });
    state->select("A");
    settle();
    EXPECT_EQ(delay.get_text(), "4011");
    int start = 0;
    int end = 0;
    ASSERT_TRUE(delay.get_selection_bounds(start, end));
    EXPECT_EQ(start, 1);
    EXPECT_EQ(end, 3);
    EXPECT_TRUE(delay.has_focus());
    EXPECT_TRUE(hasClass(delay, "invalid"));
    EXPECT_EQ(census.count().created, 0u);
    EXPECT_EQ(census.count().destroyed, 0u);
}

TEST_F(SettingsFormTest, AReadOrAPresetGivesBothFieldsTheNewValuesAndClearsTheirErrors)
{
    showPage({unitInfo("A", "Stage")});
    Gtk::Entry& delay = field("Delay (ms)");
    Gtk::Entry& code = field("Encryption (hex)");
    // Puts both fields in error: 999 is above 400, and "12" is four digits short. The ASSERT
    // inside the lambda returns from the lambda only, not from the test.
    const auto typeInvalid = [&] {
        delay.set_text("999");
        code.set_text("12");
        settle();
        ASSERT_EQ(errors().size(), 2u);
    };

    typeInvalid();
    // A read restores the unit's 120 and 00A1B2, so both fields read "equal" and the errors clear.
    state->read();
    settle();
    EXPECT_EQ(delay.get_text(), "120");
    EXPECT_EQ(code.get_text(), "00A1B2");
    EXPECT_TRUE(hasClass(delay, "equal"));
    EXPECT_TRUE(hasClass(code, "equal"));
    EXPECT_TRUE(errors().empty());

    typeInvalid();
    // The preset gives both fields valid values that differ from the unit. The edited 250 comes
    // from the preset, not from the field's new text.
    state->applyPreset(Json{{"delayMs", 250}, {"encryption", "ABCDEF"}});
    settle();
    EXPECT_EQ(delay.get_text(), "250");
    EXPECT_EQ(code.get_text(), "ABCDEF");
    EXPECT_TRUE(hasClass(delay, "differs"));
    EXPECT_FALSE(showsHint(delay, "0-400"));
    EXPECT_FALSE(showsHint(code, "6 hex digits"));
    EXPECT_TRUE(errors().empty());
    EXPECT_EQ(state->edited().delayMs, 250) << "the new text did not echo back as an edit";
}

} // namespace
} // namespace qel::ui::testing
