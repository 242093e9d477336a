// The whole UI program while a unit floods its line: AppState and the page in
// a window of the program's size on a real X server, over the built engine
// library with its port scan on, which finds the unit on a faked udev tree.
// The unit is the serial tests' fake unit on a pseudo-terminal; once it is
// listed it sends the text line "FLOOD" back to back, as fast as the terminal
// takes it, for 20 s. Halfway through, the page writes to it.
//
// Figures: the growth of the process's resident memory over the flood and
// its peak; clicks: once a second a real click through XTest on the "Gain
// Boost" switch, timed from the click until the window has painted its first
// frame after the switch took the click, during the flood and, for
// comparison, for five seconds before it; the main loop's lateness, from a
// default-priority timeout every 50 ms (the priority of input); events that
// reached the state, its list_units calls and the main loop's wakes for
// posted messages, a second; and when the write was confirmed. A plain
// program; it restarts itself under the display-test runner and then with
// umockdev's preload library.
#include "counting_engine.h"
#include "engine/engine_bridge.h"
#include "model/app_state.h"
#include "resident_memory.h"
#include "runtime/message_ports.h"
#include "serial_fake_unit.h"
#include "support/app_window.h"
#include "support/real_engine.h"
#include "support/view_probe.h"
#include "under_display.h"

#include <X11/extensions/XTest.h>
#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <gdk/gdkx.h>
#include <glibmm/main.h>
#include <gtkmm/switch.h>
#include <memory>
#include <optional>
#include <umockdev.h>
#include <vector>

namespace {

using namespace qel;
using namespace qel::ui;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr auto kFlood = 20s;
const std::string kSerial = "F100D0000000CAFE";

double ms(Clock::duration duration)
{
    return std::chrono::duration<double, std::milli>(duration).count();
}

// The unit as the computer lists it: a USB interface and its tty, whose node
// is the fake unit's terminal.
bool plugIn(UMockdevTestbed* testbed, const std::string& port)
{
    const std::string interface = "/devices/flood/flood-usb/flood:1.0";
    const std::string record =
        "P: " + interface + "\nE: SUBSYSTEM=usb\nE: DEVTYPE=usb_interface\n\n" + "P: " + interface +
        "/tty/ttyACM0\nE: SUBSYSTEM=tty\nE: DEVNAME=" + port +
        "\nE: ID_BUS=usb\nE: ID_VENDOR_ID=2e8a\nE: ID_MODEL_ID=000a\nE: ID_SERIAL_SHORT=" +
        kSerial + "\nE: ID_VENDOR_ENC=Quorel\nE: ID_MODEL_ENC=QEL\n\n";
    GError* error = nullptr;
    const bool added = umockdev_testbed_add_from_string(testbed, record.c_str(), &error);
    if (error != nullptr) g_error_free(error);
    return added;
}

// Real clicks on one widget, each timed until the window has painted a frame
// after the widget took it.
class ClickProbe {
public:
    ClickProbe(Gtk::Window& window, Gtk::Switch& target) : m_window(window), m_target(target)
    {
        // The click itself, not the switch's new state: that comes only at
        // the end of the switch's slide, which is drawn frame by frame.
        m_reacting = m_target.signal_button_release_event().connect(
            [this](GdkEventButton*) {
                if (m_sent && !m_reacted) m_reacted = Clock::now();
                return false;
            },
            false);
        GdkFrameClock* clock = gtk_widget_get_frame_clock(GTK_WIDGET(m_window.gobj()));
        m_painting =
            g_signal_connect(clock, "after-paint", G_CALLBACK(&ClickProbe::afterPaint), this);
    }
    ~ClickProbe()
    {
        m_reacting.disconnect();
        g_signal_handler_disconnect(gtk_widget_get_frame_clock(GTK_WIDGET(m_window.gobj())),
                                    m_painting);
    }

    // Clicks the middle of the widget. A click still unanswered counts as
    // lost; the next one starts afresh.
    void click()
    {
        if (m_sent) ++m_lost;
        int origin_x = 0;
        int origin_y = 0;
        m_window.get_window()->get_origin(origin_x, origin_y);
        int x = 0;
        int y = 0;
        m_target.translate_coordinates(m_window, m_target.get_allocated_width() / 2,
                                       m_target.get_allocated_height() / 2, x, y);
        Display* display = gdk_x11_display_get_xdisplay(gdk_display_get_default());
        XTestFakeMotionEvent(display, -1, origin_x + x, origin_y + y, CurrentTime);
        XTestFakeButtonEvent(display, 1, True, CurrentTime);
        XTestFakeButtonEvent(display, 1, False, CurrentTime);
        XFlush(display);
        m_sent = Clock::now();
        m_reacted.reset();
    }

    const std::vector<double>& answeredMs() const { return m_answered; }
    int lost() const { return m_lost + (m_sent ? 1 : 0); }

private:
    static void afterPaint(GdkFrameClock*, ClickProbe* self)
    {
        if (!self->m_sent || !self->m_reacted) return;
        self->m_answered.push_back(ms(Clock::now() - *self->m_sent));
        self->m_sent.reset();
    }

    Gtk::Window& m_window;
    Gtk::Switch& m_target;
    sigc::connection m_reacting;
    gulong m_painting = 0;
    std::optional<Clock::time_point> m_sent;
    std::optional<Clock::time_point> m_reacted;
    std::vector<double> m_answered;
    int m_lost = 0;
};

// How late a default-priority timeout comes, every 50 ms.
class LoopLateness {
public:
    LoopLateness() { arm(); }
    ~LoopLateness() { m_timer.disconnect(); }
    double worstMs() const { return m_worst; }

private:
    void arm()
    {
        m_due = Clock::now() + 50ms;
        m_timer = Glib::signal_timeout().connect(
            [this] {
                m_worst = std::max(m_worst, ms(Clock::now() - m_due));
                arm();
                return false;
            },
            50, Glib::PRIORITY_DEFAULT);
    }

    Clock::time_point m_due;
    sigc::connection m_timer;
    double m_worst = 0;
};

double worst(const std::vector<double>& values)
{
    return values.empty() ? 0.0 : *std::max_element(values.begin(), values.end());
}

double median(std::vector<double> values)
{
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// Starts this program again with umockdev's preload library in front, which
// must be in place when a program starts for a faked tree to be seen.
void runWithUmockdev(char** argv)
{
    const char* preload = std::getenv("LD_PRELOAD");
    if (preload != nullptr && std::strstr(preload, "umockdev") != nullptr) return;
    std::string with_umockdev = "libumockdev-preload.so.0";
    if (preload != nullptr && *preload != '\0') with_umockdev += std::string(":") + preload;
    ::setenv("LD_PRELOAD", with_umockdev.c_str(), 1);
    ::execv("/proc/self/exe", argv);
    std::perror("cannot start again with umockdev's preload library");
    std::exit(1);
}

} // namespace

int main(int, char** argv)
{
    bench::runUnderDisplay(argv, QEL_DISPLAY_RUNNER);
    runWithUmockdev(argv);
    // A write to a terminal whose reader has gone must fail, not end us.
    std::signal(SIGPIPE, SIG_IGN);

    UMockdevTestbed* testbed = umockdev_testbed_new();
    test_pty::FakeUnit unit(7);
    if (!plugIn(testbed, unit.port())) {
        std::fprintf(stderr, "the faked udev tree cannot be made\n");
        return 1;
    }
    test::initGtk();
    test::initRealEngine();
    bench::CountingEngine engine(EngineBridge::instance());
    AppState state(engine);
    std::optional<WriteReport> report;
    std::optional<Clock::time_point> reported;
    const Subscription reporting = state.writeReports().listen([&](const WriteReport& published) {
        report = published;
        reported = Clock::now();
    });
    auto presets = std::make_unique<test::TemporaryPresets>();
    test::await(state.start(false));
    if (!test::runUntil([&] { return state.currentUnit() && state.currentUnit()->settings; },
                        20s)) {
        std::fprintf(stderr, "the unit was not listed with its settings\n");
        return 1;
    }
    QelApp* app = nullptr;
    const auto window = test::showAppWindow(state, *presets->store, engine, app);
    test::runUntil([] { return false; }, 2s);
    auto* target = test::findNamed<Gtk::Switch>(*window, "Gain Boost");
    if (target == nullptr) {
        std::fprintf(stderr, "no \"Gain Boost\" switch\n");
        return 1;
    }

    // Clicks without the flood first, for comparison.
    std::vector<double> quiet_clicks;
    {
        ClickProbe quiet(*window, *target);
        for (int second = 0; second < 5; ++second) {
            test::runUntil([] { return false; }, 1s);
            quiet.click();
        }
        test::runUntil([] { return false; }, 1s);
        quiet_clicks = quiet.answeredMs();
    }

    const bench::PeakMemory memory;
    ClickProbe clicks(*window, *target);
    const LoopLateness lateness;
    const double before = bench::residentMegabytes();
    const std::uint64_t events = engine.events();
    const std::uint64_t lists = engine.listCalls();
    const std::uint64_t wakes = MessagePorts::wakeCount();
    const auto start = Clock::now();
    unit.flood(test_pty::kFloodLine);
    std::optional<Future<std::vector<std::string>>> write;
    std::optional<Clock::time_point> write_sent;
    for (int second = 1; Clock::now() - start < kFlood; ++second) {
        test::runUntil([&] { return Clock::now() - start >= second * 1s; }, 1s);
        // The form does not take edits while a write is pending.
        if (!state.writePending()) clicks.click();
        if (!write && Clock::now() - start >= kFlood / 2) {
            write.emplace(state.write());
            write_sent = Clock::now();
        }
    }
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    const double after = bench::residentMegabytes();
    const std::uint64_t flooded = unit.flood_bytes();
    const auto rate = [&](std::uint64_t count) { return static_cast<double>(count) / seconds; };
    const double events_rate = rate(engine.events() - events);
    const double lists_rate = rate(engine.listCalls() - lists);
    const double wakes_rate = rate(MessagePorts::wakeCount() - wakes);
    unit.stop_flood();
    test::runUntil([&] { return report.has_value(); }, 15s);

    std::printf("the whole program, a unit flooding its line for %.1f s:\n", seconds);
    std::printf("  flood: %.1f MB/s (%.0f lines/s)\n", static_cast<double>(flooded) / seconds / 1e6,
                static_cast<double>(flooded) / 11.0 / seconds);
    std::printf("  resident memory: %.1f MB before, %.1f MB after (%+.1f MB), peak %.1f MB\n",
                before, after, after - before, memory.peak());
    std::printf("  clicks: %zu answered, median %.1f ms, worst %.1f ms, %d not answered (without "
                "the flood: median %.1f ms, worst %.1f ms); main loop at most %.1f ms late\n",
                clicks.answeredMs().size(), median(clicks.answeredMs()), worst(clicks.answeredMs()),
                clicks.lost(), median(quiet_clicks), worst(quiet_clicks), lateness.worstMs());
    std::printf("  a second: %.0f events to the state, %.2f list_units calls, %.1f main-loop wakes "
                "for posted messages\n",
                events_rate, lists_rate, wakes_rate);
    if (!write_sent || !write->isReady()) {
        std::printf("  write during the flood: its call was not answered\n");
    } else if (const auto refused = write->get(); !refused.empty()) {
        std::printf("  write during the flood: refused: %s\n", refused.front().c_str());
    } else if (!report) {
        std::printf("  write during the flood: no report within 15 s after the flood\n");
    } else {
        std::printf("  write during the flood: %s, reported %.2f s after it was sent (%s)\n",
                    report->ok ? "confirmed" : report->lines.back().c_str(),
                    std::chrono::duration<double>(*reported - *write_sent).count(),
                    *reported - start < kFlood ? "during the flood" : "after the flood");
    }
    std::fflush(stdout);
    presets.reset();
    std::_Exit(0);
}
