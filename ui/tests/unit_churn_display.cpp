// The page while a unit comes and goes, in-process on a real X server (run
// through the display-test runner), over a scripted engine.
//
// GTK 3 keeps, for as long as a symbolic icon stays in use, a rendering of
// it for every colour it has been drawn in. The page's colours follow the
// unit: a drop-down turns from cyan to green when the unit it was compared
// with leaves, and back when it returns. Were such a change animated, every
// frame of the fade would draw the drop-down's arrow in a colour of its own,
// and every unit that came and went would leave a handful of renderings
// behind for the rest of the run. So these tests record the colour of every
// widget of the page at every frame drawn while the unit leaves and returns,
// and expect each widget to show only the colour it had before and the one
// it settles on.
#include "support/view_page_fixture.h"
#include "views/choice_field.h"

#include <algorithm>
#include <gdk/gdk.h>
#include <map>
#include <string>
#include <vector>

namespace qel::ui::testing {
namespace {

namespace event = wire::event;

std::string describe(const GdkRGBA& colour)
{
    gchar* text = gdk_rgba_to_string(&colour);
    std::string described = text;
    g_free(text);
    return described;
}

GdkRGBA colourOf(Gtk::Widget& widget)
{
    GdkRGBA colour{};
    GtkStyleContext* context = gtk_widget_get_style_context(widget.gobj());
    gtk_style_context_get_color(context, gtk_style_context_get_state(context), &colour);
    return colour;
}

// The colours each widget of a window was drawn in: when the recorder is
// made, at every frame painted while it lives, and when asked.
class ColourRecorder {
public:
    explicit ColourRecorder(Gtk::Window& window) : m_window(window)
    {
        m_clock = gtk_widget_get_frame_clock(GTK_WIDGET(window.gobj()));
        m_painting = g_signal_connect(m_clock, "after-paint", G_CALLBACK(&afterPaint), this);
        record();
    }
    ~ColourRecorder() { g_signal_handler_disconnect(m_clock, m_painting); }
    ColourRecorder(const ColourRecorder&) = delete;
    ColourRecorder& operator=(const ColourRecorder&) = delete;

    void record()
    {
        for (Gtk::Widget* widget : test::widgetsBelow(m_window)) {
            std::vector<GdkRGBA>& seen = m_seen[widget];
            const GdkRGBA colour = colourOf(*widget);
            if (seen.empty() || !gdk_rgba_equal(&seen.back(), &colour)) seen.push_back(colour);
        }
    }

    // Every widget that showed a colour besides its first and its last, with
    // the colours it showed.
    std::vector<std::string> fades() const
    {
        std::vector<std::string> found;
        for (const auto& [widget, seen] : m_seen) {
            if (seen.size() <= 2) continue;
            std::string line = G_OBJECT_TYPE_NAME(widget->gobj()) + std::string(":");
            for (const GdkRGBA& colour : seen)
                line += " " + describe(colour);
            found.push_back(line);
        }
        return found;
    }

private:
    static void afterPaint(GdkFrameClock*, ColourRecorder* self) { self->record(); }

    Gtk::Window& m_window;
    GdkFrameClock* m_clock = nullptr;
    gulong m_painting = 0;
    std::map<Gtk::Widget*, std::vector<GdkRGBA>> m_seen;
};

class UnitChurnTest : public PageFixture {
public:
    // The drop-downs, whose tone follows the unit they are compared with.
    std::vector<ChoiceField*> choices()
    {
        std::vector<ChoiceField*> found;
        for (Gtk::Widget* widget : test::widgetsBelow(*window)) {
            if (auto* choice = dynamic_cast<ChoiceField*>(widget)) found.push_back(choice);
        }
        return found;
    }

    // Runs the main loop until every drop-down shows the colour of its
    // tone's class (the stylesheet's cyan or green); the page has taken in
    // the change before.
    void waitForToneColours()
    {
        ASSERT_TRUE(test::runUntil([&] {
            for (ChoiceField* choice : choices()) {
                GdkRGBA wanted{};
                gdk_rgba_parse(&wanted, test::hasClass(*choice, "differs") ? "#00FF00" : "#00D2FF");
                for (Gtk::Widget* inner : test::widgetsBelow(*choice)) {
                    if (G_OBJECT_TYPE(inner->gobj()) != GTK_TYPE_TOGGLE_BUTTON) continue;
                    const GdkRGBA shown = colourOf(*inner);
                    if (!gdk_rgba_equal(&shown, &wanted)) return false;
                }
            }
            return true;
        }));
    }

    // Delivers the event and the unit list that follows it, and expects no
    // widget to show a colour between the one it had and the one it settles
    // on.
    void expectColoursChangeAtOnce(const wire::QelEvent& event, std::vector<wire::UnitInfo> listed)
    {
        ColourRecorder recorder(*window);
        deliverAndSettle(event, std::move(listed));
        waitForToneColours();
        recorder.record();
        EXPECT_EQ(recorder.fades(), std::vector<std::string>{});
    }
};

TEST_F(UnitChurnTest, ColoursChangeAtOnceWhenAUnitLeavesAndReturns)
{
    showPage({unitInfo("A", "Stage")});
    {
        SCOPED_TRACE("the unit leaves");
        expectColoursChangeAtOnce(event::Disconnected{"A", "device closed"}, {});
        ASSERT_TRUE(std::ranges::any_of(choices(), [](ChoiceField* choice) {
            return test::hasClass(*choice, "differs");
        })) << "the unit's departure changes no drop-down's tone";
    }
    SCOPED_TRACE("the unit returns");
    expectColoursChangeAtOnce(event::Connected{"A", "/dev/ttyA"}, {unitInfo("A", "Stage")});
}

} // namespace
} // namespace qel::ui::testing
