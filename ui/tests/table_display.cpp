// The channel table in the real page, in-process on a real X server (run
// through the display-test runner), over the AppState of a scripted engine:
// which rows the selected units take, the colour of every frequency and
// switch against the unit (the switches drawn and looked at pixel by
// pixel), the frequency dialog opened from a cell, and updates that change
// values without making widgets or echoing back into the state.
#include "support/form_sample_options.h"
#include "support/form_widget_census.h"
#include "support/view_page_fixture.h"

#include <cairomm/context.h>
#include <cairomm/surface.h>
#include <gtkmm/button.h>
#include <gtkmm/entry.h>
#include <gtkmm/settings.h>
#include <gtkmm/switch.h>

namespace qel::ui::testing {
namespace {

using test::hasClass;
using test::isShown;

// One pixel as it is drawn: colour without premultiplication, and alpha.
struct Pixel {
    int red = 0;
    int green = 0;
    int blue = 0;
    int alpha = 0;
};

std::ostream& operator<<(std::ostream& out, const Pixel& p)
{
    return out << "rgba(" << p.red << ", " << p.green << ", " << p.blue << ", " << p.alpha << ")";
}

// Close to #rrggbb at this opacity (0 to 255), allowing for antialiasing.
::testing::AssertionResult looksLike(const Pixel& pixel, std::uint32_t rgb, int alpha = 255)
{
    const int red = static_cast<int>(rgb >> 16 & 0xFF);
    const int green = static_cast<int>(rgb >> 8 & 0xFF);
    const int blue = static_cast<int>(rgb & 0xFF);
    constexpr int kTolerance = 6;
    if (std::abs(pixel.red - red) <= kTolerance && std::abs(pixel.green - green) <= kTolerance &&
        std::abs(pixel.blue - blue) <= kTolerance && std::abs(pixel.alpha - alpha) <= kTolerance) {
        return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure() << pixel;
}

// The widget drawn alone on a transparent surface, as GTK draws it.
class Drawing {
public:
    explicit Drawing(Gtk::Widget& widget)
        : m_width(widget.get_allocated_width()), m_height(widget.get_allocated_height()),
          m_surface(Cairo::ImageSurface::create(Cairo::FORMAT_ARGB32, m_width, m_height))
    {
        auto context = Cairo::Context::create(m_surface);
        gtk_widget_draw(widget.gobj(), context->cobj());
        m_surface->flush();
    }

    int width() const { return m_width; }
    int height() const { return m_height; }

    Pixel at(int x, int y) const
    {
        const unsigned char* row = m_surface->get_data() + y * m_surface->get_stride();
        std::uint32_t argb = 0;
        std::memcpy(&argb, row + x * 4, sizeof argb);
        Pixel pixel;
        pixel.alpha = static_cast<int>(argb >> 24);
        const auto unpremultiply = [&](std::uint32_t value) {
            return pixel.alpha == 0 ? 0 : static_cast<int>((value * 255 + pixel.alpha / 2) / pixel.alpha);
        };
        pixel.red = unpremultiply(argb >> 16 & 0xFF);
        pixel.green = unpremultiply(argb >> 8 & 0xFF);
        pixel.blue = unpremultiply(argb & 0xFF);
        return pixel;
    }

private:
    int m_width;
    int m_height;
    Cairo::RefPtr<Cairo::ImageSurface> m_surface;
};

// A switch slides its thumb over several frames: a test that looks at a
// switch right after a change turns animations off while it runs.
class AnimationsOff {
public:
    AnimationsOff() : m_settings(Gtk::Settings::get_default())
    {
        m_settings->property_gtk_enable_animations() = false;
    }
    ~AnimationsOff() { m_settings->property_gtk_enable_animations() = m_wereOn; }
    AnimationsOff(const AnimationsOff&) = delete;
    AnimationsOff& operator=(const AnimationsOff&) = delete;

private:
    Glib::RefPtr<Gtk::Settings> m_settings;
    bool m_wereOn = m_settings->property_gtk_enable_animations();
};

constexpr std::uint32_t kCyan = 0x00D2FF;
constexpr std::uint32_t kGreen = 0x00FF00;
constexpr std::uint32_t kGrey = 0xCCCCCC;
constexpr int kTrackAlpha = 102; // 40 % of 255

class ChannelTableTest : public PageFixture {
public:
    void SetUp() override
    {
        PageFixture::SetUp();
        engine.options = sampleOptions();
    }

    Gtk::Button& frequencyCell(int channel)
    {
        return named<Gtk::Button>("Channel " + std::to_string(channel) + " frequency");
    }

    Gtk::Label& frequencyText(int channel)
    {
        return *dynamic_cast<Gtk::Label*>(frequencyCell(channel).get_child());
    }

    Gtk::Switch& flag(int channel, const char* which)
    {
        return named<Gtk::Switch>("Channel " + std::to_string(channel) + " " + which);
    }

    // Runs the main loop until the window has been laid out and painted
    // once more, so that what is drawn next has its final size and style.
    void waitForFrame()
    {
        int painted = 0;
        GdkFrameClock* clock = gtk_widget_get_frame_clock(GTK_WIDGET(window->gobj()));
        const gulong handler = g_signal_connect(
            clock, "after-paint",
            G_CALLBACK(+[](GdkFrameClock*, gpointer count) { ++*static_cast<int*>(count); }),
            &painted);
        window->queue_draw();
        EXPECT_TRUE(test::runUntil([&] { return painted > 0; }));
        g_signal_handler_disconnect(clock, handler);
    }

    void editChannel(std::size_t position, const std::function<void(EditedChannel&)>& change)
    {
        state->edit([&](EditedSettings& edited) { change(edited.channels.at(position)); });
        settle();
    }
};

TEST_F(ChannelTableTest, AnEightChannelUnitLeavesRowsNineAndTenUnwrittenWithWorkingSwitches)
{
    showPage({unitInfo("A", "Stage", 10), unitInfo("B", "Foyer", 8)});
    state->select("B");
    settle();
    ASSERT_EQ(state->edited().channels.size(), 10u);

    EXPECT_FALSE(hasClass(shownLabel("8"), "not-written"));
    EXPECT_EQ(shownLabel("8").get_tooltip_text(), "");
    for (const int channel : {9, 10}) {
        const std::string number = std::to_string(channel);
        Gtk::Label& label = shownLabel(number + "*");
        EXPECT_TRUE(hasClass(label, "not-written")) << channel;
        EXPECT_EQ(label.get_tooltip_text(),
                  "This unit has 8 channels; channel " + number + " is not written");
        EXPECT_TRUE(hasClass(frequencyText(channel), "not-written")) << channel;
    }
    // Grey whatever the value: even one far outside the range.
    editChannel(9, [](EditedChannel& channel) { channel.frequency = 300000; });
    EXPECT_TRUE(hasClass(frequencyText(10), "not-written"));
    EXPECT_FALSE(hasClass(frequencyText(10), "invalid"));

    notifications = 0;
    Gtk::Switch& delay = flag(10, "delay");
    EXPECT_TRUE(delay.get_sensitive());
    delay.set_active(true);
    EXPECT_TRUE(state->edited().channels[9].delayEnable);
    settle();
    EXPECT_EQ(notifications, 1) << "one edit, and the page's update did not echo it";

    // Back to the ten-channel unit: every row is written again.
    state->select("A");
    settle();
    EXPECT_TRUE(showsLabel("10"));
    EXPECT_FALSE(showsLabel("10*"));
    EXPECT_EQ(shownLabel("10").get_tooltip_text(), "");
}

TEST_F(ChannelTableTest, WithoutAUnitEveryRowIsWrittenAndComparedWithTheFactoryDefaults)
{
    showPage({});
    for (const char* text : {"CHANNELS", "Range 170.000 \u2013 250.000 MHz", "CH",
                             "FREQUENCY (MHz)", "DELAY", "VOTING", "ENABLE"}) {
        EXPECT_TRUE(showsLabel(text)) << text;
    }
    for (int channel = 1; channel <= 10; ++channel) {
        EXPECT_TRUE(showsLabel(std::to_string(channel))) << channel;
        EXPECT_TRUE(hasClass(frequencyText(channel), "equal")) << channel;
        EXPECT_TRUE(hasClass(flag(channel, "enable"), "equal")) << channel;
    }
    EXPECT_EQ(frequencyText(2).get_text(), "216.025");
    EXPECT_EQ(test::accessibleDescription(frequencyCell(2)), "216.025");
}

TEST_F(ChannelTableTest, AFrequencyIsRedOutsideTheRangeCyanWhenEqualAndGreenOtherwise)
{
    // The unit takes 192.000 to 229.975 MHz; its channel 1 is on 216.000.
    showPage({unitInfo("A", "Stage")});
    const struct {
        std::int64_t frequency;
        const char* text;
        const char* tone;
    } cases[] = {
        {229980, "229.980", "invalid"}, // one step above the high bound
        {229975, "229.975", "differs"},
        {191995, "191.995", "invalid"},
        {192000, "192.000", "differs"},
        {216000, "216.000", "equal"},
        {216005, "216.005", "differs"},
    };
    for (const auto& c : cases) {
        editChannel(0, [&](EditedChannel& channel) { channel.frequency = c.frequency; });
        Gtk::Label& text = frequencyText(1);
        EXPECT_EQ(text.get_text(), c.text);
        for (const char* tone : {"invalid", "equal", "differs", "not-written"})
            EXPECT_EQ(hasClass(text, tone), std::string(tone) == c.tone) << c.text << ' ' << tone;
    }
}

TEST_F(ChannelTableTest, SwitchesAreDrawnInTheColoursOfTheirComparison)
{
    // The unit's channel 1 is enabled without delay; unit B has no channel
    // 9, so that row has no unit value to compare with.
    showPage({unitInfo("A", "Stage", 10), unitInfo("B", "Foyer", 8)});
    const AnimationsOff still;
    struct Case {
        const char* name;
        const char* unit;
        int channel;
        const char* which;
        bool on;
        const char* tone;
        std::uint32_t thumb;
        std::optional<std::uint32_t> track; // drawn at 40 % while on
    };
    const Case cases[] = {
        {"on, unit off", "A", 1, "delay", true, "differs", kGreen, kGreen},
        {"off, unit on", "A", 1, "enable", false, "differs", kGreen, std::nullopt},
        {"both off", "A", 1, "delay", false, "equal", kGrey, std::nullopt},
        {"both on", "A", 1, "enable", true, "equal", kCyan, kCyan},
        {"no unit value, on", "B", 9, "voting", true, "no-ref", kGrey, kGrey},
        {"no unit value, off", "B", 9, "voting", false, "no-ref", kGrey, std::nullopt},
    };
    for (const Case& c : cases) {
        state->select(c.unit);
        settle();
        Gtk::Switch& field = flag(c.channel, c.which);
        field.set_active(c.on);
        settle();
        ASSERT_TRUE(hasClass(field, c.tone)) << c.name;
        waitForFrame();

        // The thumb is at the end the switch points to; the track shows at
        // the other end.
        const Drawing drawing(field);
        const int middle = drawing.height() / 2;
        const int thumbX = c.on ? drawing.width() - middle : middle;
        const int trackX = c.on ? middle / 2 + 2 : drawing.width() - middle / 2 - 2;
        EXPECT_TRUE(looksLike(drawing.at(thumbX, middle), c.thumb)) << c.name;
        if (c.track) {
            EXPECT_TRUE(looksLike(drawing.at(trackX, middle), *c.track, kTrackAlpha)) << c.name;
        }
    }
}

TEST_F(ChannelTableTest, TappingAFrequencyAsksForOneAndTakesTheAnswer)
{
    showPage({unitInfo("A", "Stage")});
    notifications = 0;

    frequencyCell(3).clicked();
    Gtk::Window* dialog = test::shownWindow("Enter Frequency");
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(test::findNamed<Gtk::Entry>(*dialog, "Frequency (MHz)")->get_text(), "216.050");
    test::findNamed<Gtk::Button>(*dialog, "Cancel")->clicked();
    ASSERT_TRUE(test::runUntil([] { return test::shownWindow("Enter Frequency") == nullptr; }));
    settle();
    EXPECT_EQ(notifications, 0) << "no answer changes nothing";

    frequencyCell(3).clicked();
    dialog = test::shownWindow("Enter Frequency");
    ASSERT_NE(dialog, nullptr);
    auto* field = test::findNamed<Gtk::Entry>(*dialog, "Frequency (MHz)");
    field->set_text("216.1");
    test::findNamed<Gtk::Button>(*dialog, "Enter")->clicked();
    ASSERT_TRUE(test::runUntil([&] { return state->edited().channels[2].frequency == 216100; }));
    settle();
    EXPECT_EQ(notifications, 1);
    EXPECT_EQ(frequencyText(3).get_text(), "216.100");
    EXPECT_TRUE(hasClass(frequencyText(3), "differs"));
    EXPECT_EQ(test::accessibleDescription(frequencyCell(3)), "216.100");
}

TEST_F(ChannelTableTest, ADialogAnsweredAfterItsRowWentChangesNothing)
{
    showPage({unitInfo("A", "Stage", 10)});
    frequencyCell(10).clicked();
    Gtk::Window* dialog = test::shownWindow("Enter Frequency");
    ASSERT_NE(dialog, nullptr);

    // New settings with eight channels take rows 9 and 10 away while the
    // dialog is open.
    state->resetEdited(sampleSettings("Stage", 8));
    state->notifyListeners();
    settle();
    ASSERT_EQ(test::findNamed<Gtk::Button>(*window, "Channel 10 frequency"), nullptr);
    notifications = 0;

    test::findNamed<Gtk::Entry>(*dialog, "Frequency (MHz)")->set_text("216.1");
    test::findNamed<Gtk::Button>(*dialog, "Enter")->clicked();
    ASSERT_TRUE(test::runUntil([] { return test::shownWindow("Enter Frequency") == nullptr; }));
    settle();
    EXPECT_EQ(state->edited().channels.size(), 8u);
    EXPECT_EQ(notifications, 1) << "the edit finds no channel 10 and changes nothing";
}

TEST_F(ChannelTableTest, AnUpdateOfValuesMakesNoWidgetAndNeverEchoes)
{
    showPage({unitInfo("A", "Stage"), unitInfo("B", "Foyer", 8)});
    editChannel(4, [](EditedChannel& channel) { channel.votingEnable = true; });
    const test::WidgetCensus census(*window);
    notifications = 0;

    // A new reference (another unit) and new values in the same update.
    state->select("B");
    state->edit([](EditedSettings& edited) {
        edited.channels[0].channelEnable = false;
        edited.channels[4].votingEnable = false;
        edited.channels[6].frequency = 250000;
    });
    settle();
    EXPECT_EQ(notifications, 2) << "the select and the edit, nothing from the page";
    const test::WidgetCensus::Changes changes = census.count();
    EXPECT_EQ(changes.created, 0u);
    EXPECT_EQ(changes.destroyed, 0u);
    EXPECT_FALSE(flag(1, "enable").get_active());
    EXPECT_FALSE(flag(5, "voting").get_active());
    EXPECT_TRUE(hasClass(frequencyText(7), "invalid"));
    EXPECT_TRUE(hasClass(*frequencyCell(1).get_parent(), "channel-off"));
}

} // namespace
} // namespace qel::ui::testing
