// A burst of events such as a unit that floods its line makes, taken by the
// real page over a scripted engine on a real X server: the state asks for a
// handful of unit lists, not one per event, still does each event's own
// bookkeeping (a write's outcome, the port problems), and the page settles on
// what the last list says.
#include "support/view_page_fixture.h"

#include <algorithm>
#include <gtkmm/comboboxtext.h>

namespace qel::ui::testing {
namespace {

TEST_F(PageFixture, TenThousandEventsAskForAHandfulOfListsAndThePageSettles)
{
    std::vector<wire::UnitInfo> listed{unitInfo("A1", "Ace"), unitInfo("B2", "Bee")};
    showPage(listed);
    // A write to A1 waits for its outcome, which comes in the middle.
    Future<std::vector<std::string>> written = state->write();
    engine.unitWrites.back().reply.complete({});
    ASSERT_TRUE(written.isReady() && written.get().empty());
    const auto lists_asked = [&] { return std::ranges::count(engine.calls, "list_units"); };
    const auto lists_before = lists_asked();

    constexpr int kEvents = 10000;
    for (int n = 0; n < kEvents; ++n) {
        if (n == 3000) {
            engine.emit(wire::event::Connected{"C3", "/dev/ttyC3"});
            listed.push_back(unitInfo("C3", "Cee"));
        } else if (n == 5000) {
            engine.emit(wire::event::OpenProblems{{"/dev/ttyUSB0: Permission denied"}});
        } else if (n == 7000) {
            engine.emit(wire::event::WriteFinished{"A1", true, ""});
        } else if (n % 2 == 0) {
            wire::QelSettings report = sampleSettings("Ace");
            report.delayMs = static_cast<std::uint16_t>(n % 400);
            listed[0].settings = report;
            engine.emit(wire::event::Settings{"A1", report});
        } else {
            engine.emit(wire::event::Version{"B2", "FLOOD " + std::to_string(n)});
        }
        // The engine answers now and then, as a list's round trip takes.
        if (n % 1000 == 999 && !engine.lists.empty()) engine.answerList(listed);
    }
    engine.answerAllLists(listed);
    settle();

    EXPECT_LE(lists_asked() - lists_before, 12);
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0], (WriteReport{{"Ace: saved and confirmed"}, true}));
    EXPECT_EQ(state->openProblems(), std::vector<std::string>{"/dev/ttyUSB0: Permission denied"});
    EXPECT_EQ(state->units().at("A1"), listed[0]);
    auto* chooser = test::findNamed<Gtk::ComboBoxText>(*window, "Unit");
    ASSERT_NE(chooser, nullptr);
    EXPECT_EQ(test::comboTexts(*chooser),
              (std::vector<std::string>{"QEL 1. Ace", "QEL 2. Bee", "QEL 3. Cee", "All 3 units"}));
    EXPECT_TRUE(showsLabel("3 connected"));
}

} // namespace
} // namespace qel::ui::testing
