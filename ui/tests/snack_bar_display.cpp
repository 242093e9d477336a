// The snack bar in-process, on a real X server (run through the display-test
// runner), as the window shows it: over the page at the bottom, for 4
// seconds, with the clicks passing through to the page. The 4 seconds are
// measured on the real main loop: a loaded machine can only make the note
// stay longer, never shorter, so the test waits for it to go with a
// deadline and then checks how long it stayed.
#include "support/view_page_fixture.h"
#include "views/snack_bar.h"

#include <chrono>
#include <glibmm/main.h>
#include <optional>

namespace qel::ui::testing {
namespace {

using Clock = std::chrono::steady_clock;

class SnackBarTest : public PageFixture {};

TEST_F(SnackBarTest, ANoteShowsForFourSecondsOverThePageAndLetsClicksThrough)
{
    showPage({unitInfo("A", "Stage")});
    SnackBar& bar = app->snackBar();
    EXPECT_FALSE(test::isShown(bar));
    EXPECT_TRUE(app->get_overlay_pass_through(bar));
    EXPECT_EQ(bar.get_valign(), Gtk::ALIGN_END);

    const Clock::time_point shownAt = Clock::now();
    bar.showNote("Saved preset \"Stage\"");
    ASSERT_TRUE(test::runUntil([&] { return showsLabel("Saved preset \"Stage\""); }));
    EXPECT_TRUE(test::hasClass(bar, "snack-bar"));

    ASSERT_TRUE(test::runUntil([&] { return !test::isShown(bar); }, std::chrono::seconds(15)));
    EXPECT_GE(Clock::now() - shownAt, SnackBar::kShownFor);
    EXPECT_FALSE(showsLabel("Saved preset \"Stage\""));
}

TEST_F(SnackBarTest, ANewNoteReplacesTheShownOneAndGetsItsOwnFourSeconds)
{
    showPage({unitInfo("A", "Stage")});
    SnackBar& bar = app->snackBar();
    bar.showNote("Saved preset \"Stage\"");
    // Half-way through the first note's time, the second one comes.
    std::optional<Clock::time_point> secondAt;
    Glib::signal_timeout().connect_once(
        [&] {
            secondAt = Clock::now();
            bar.showNote("Saved preset \"Foyer\"");
        },
        static_cast<unsigned>(SnackBar::kShownFor.count() / 2));
    ASSERT_TRUE(test::runUntil([&] { return secondAt.has_value(); }));
    EXPECT_TRUE(showsLabel("Saved preset \"Foyer\""));
    EXPECT_FALSE(showsLabel("Saved preset \"Stage\""));
    ASSERT_TRUE(test::runUntil([&] { return !test::isShown(bar); }, std::chrono::seconds(15)));
    EXPECT_GE(Clock::now() - *secondAt, SnackBar::kShownFor);
}

} // namespace
} // namespace qel::ui::testing
