#!/usr/bin/python3
"""The window as a user handles it: build/qel_app with two simulated units,
the real mouse wheel over the page's drop-downs, and the window made
smaller than its content. Read through the accessibility bus.

No window manager runs: the X server gives a window any size it is asked
for, and GTK itself then puts the window back to the least size it asks a
window manager to keep (WM_NORMAL_HINTS). The tests check both that hint
and what the window then holds.
"""

import subprocess
import unittest

import qel_display as display
from e2e_app import TITLE, QelApp, chosen_entry

WHEEL_UP = 4
WHEEL_DOWN = 5


def top(obj):
    return display.extents(obj).y


def size(obj):
    box = display.extents(obj)
    return box.width, box.height


def inside(obj, window):
    box, frame = display.extents(obj), display.extents(window)
    return (frame.x <= box.x and box.x + box.width <= frame.x + frame.width
            and frame.y <= box.y and box.y + box.height <= frame.y + frame.height)


class WheelTest(unittest.TestCase):
    def scroll_over(self, qel, combo_name, button):
        """One wheel notch over the drop-down: the page scrolls (the drop-
        down moves the other way) and its choice stays. How far a notch
        scrolls depends on the page's height and so on the fonts: the drop-
        down may leave the view, so it is read where it was found."""
        combo = qel.find("combo box", combo_name)
        chosen, before = chosen_entry(combo), top(combo)
        display.wheel(combo, button)
        moved = (lambda y: y < before) if button == WHEEL_DOWN else (lambda y: y > before)
        display.wait_for(lambda: moved(top(combo)), f"the page to scroll over {combo_name}",
                         program=qel.program)
        self.assertEqual(chosen_entry(combo), chosen, combo_name)

    def test_the_wheel_over_a_drop_down_scrolls_the_page_and_changes_nothing(self):
        with QelApp() as qel:
            qel.wait_name("SIM-1001")
            self.scroll_over(qel, "Unit", WHEEL_DOWN)
            self.scroll_over(qel, "Voice Prompts", WHEEL_UP)
            self.scroll_over(qel, "Voice Prompts", WHEEL_DOWN)
            self.scroll_over(qel, "Voice Prompts", WHEEL_UP)

            # At the top the page cannot scroll further up; the last entry
            # chosen, the wheel up must still not step back to another. The
            # notch down that follows shows that the one up was handled.
            qel.choose("Unit", "All 2 units")
            qel.wait_label("(each unit keeps its own)")
            unit = qel.find("combo box", "Unit")
            display.wheel(unit, WHEEL_UP)
            self.scroll_over(qel, "Unit", WHEEL_DOWN)
            self.assertEqual(chosen_entry(unit), "All 2 units")


class LeastSizeTest(unittest.TestCase):
    def test_a_window_made_small_keeps_write_qel_and_the_enable_switch_whole(self):
        with QelApp() as qel:
            qel.wait_name("SIM-1001")
            window_id = display.x_window(qel.program.pid, TITLE)
            least = display.minimum_size(window_id)
            self.assertIsNotNone(least)
            self.assertGreater(least[0], 360, "the page's least width is more than 360")

            # The X server first gives the window 360 by 400; GTK then widens
            # it again to the least width.
            subprocess.run(["xdotool", "windowsize", str(window_id), "360", "400"], check=True)
            display.wait_for(lambda: size(qel.window) == (least[0], 400),
                             f"the window {least[0]} by 400", program=qel.program)
            for role, name in (("push button", "Write QEL"), ("toggle button", "Channel 1 enable")):
                control = qel.find(role, name)
                display.wait_for(lambda: inside(control, qel.window),
                                 f"{name} wholly inside the window", program=qel.program)


if __name__ == "__main__":
    unittest.main()
