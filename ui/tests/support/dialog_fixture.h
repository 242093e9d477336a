// A window with a stand-in page to open dialogs over, for the in-process
// dialog tests (run under the display-test runner), and key presses routed
// to a window as GTK gets them from the X server. The page sits in a
// DimmableOverlay, as the program's page does in QelApp. An uncaught error during a
// test fails it. Main thread of the test only.
#pragma once

#include "runtime/uncaught_errors.h"
#include "support/main_loop_wait.h"
#include "support/view_probe.h"
#include "views/dim_layer.h"
#include "views/stylesheet.h"

#include <gdk/gdk.h>
#include <gtest/gtest.h>
#include <gtkmm/label.h>
#include <gtkmm/window.h>
#include <memory>
#include <string>
#include <vector>

namespace qel::ui::test {

// A key press to the window, through GTK's own event routing. The key's
// hardware code is set too: key bindings (Enter activating a field) go by
// it.
inline void pressKey(Gtk::Window& target, guint keyval)
{
    GdkEvent* event = gdk_event_new(GDK_KEY_PRESS);
    event->key.window = GDK_WINDOW(g_object_ref(target.get_window()->gobj()));
    event->key.send_event = TRUE;
    event->key.time = GDK_CURRENT_TIME;
    event->key.keyval = keyval;
    GdkKeymapKey* keys = nullptr;
    gint count = 0;
    if (gdk_keymap_get_entries_for_keyval(gdk_keymap_get_for_display(gdk_display_get_default()),
                                          keyval, &keys, &count) &&
        count > 0) {
        event->key.hardware_keycode = static_cast<guint16>(keys[0].keycode);
    }
    g_free(keys);
    gdk_event_set_device(
        event, gdk_seat_get_keyboard(gdk_display_get_default_seat(gdk_display_get_default())));
    gtk_main_do_event(event);
    gdk_event_free(event);
}

// Whether the window's content is dimmed: its dim layer is on screen.
inline bool isDimmed(Gtk::Window& window)
{
    Gtk::Widget* sheet = findWithClass(window, "dim-layer");
    return sheet != nullptr && isShown(*sheet);
}

class DialogFixture : public ::testing::Test {
public:
    void SetUp() override
    {
        initGtk();
        installStylesheet();
        setUncaughtErrorPresenter(
            [this](const std::string& message) { uncaught.push_back(message); });
        window = std::make_unique<Gtk::Window>();
        window->set_title("Quorel QEL");
        window->set_default_size(800, 600);
        auto* layers = Gtk::make_managed<DimmableOverlay>();
        page = Gtk::make_managed<Gtk::Label>("the page");
        layers->add(*page);
        window->add(*layers);
        layers->show();
        page->show();
        window->show();
        ASSERT_TRUE(runUntil([&] { return window->get_mapped(); }));
    }

    void TearDown() override
    {
        EXPECT_TRUE(uncaught.empty());
        setUncaughtErrorPresenter({});
        window.reset();
        runPending();
    }

    std::unique_ptr<Gtk::Window> window;
    Gtk::Label* page = nullptr; // what dialogs open over
    std::vector<std::string> uncaught;
};

} // namespace qel::ui::test
