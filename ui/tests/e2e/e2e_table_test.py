#!/usr/bin/python3
"""The channel table as a user meets it: build/qel_app with two simulated
units, the frequency dialog typed into with real key presses, a switch
clicked with the real mouse, and the result read through the accessibility
bus and off the screen.
"""

import subprocess
import unittest

import gi

gi.require_version("Gdk", "3.0")
from gi.repository import Gdk  # noqa: E402

import qel_display as display  # noqa: E402
from e2e_app import QelApp  # noqa: E402

GREEN = (0, 255, 0)
CYAN = (0, 210, 255)


def colours_on_screen(obj):
    """The set of colours the object shows on the screen."""
    box = display.extents(obj)
    Gdk.init([])
    pixbuf = Gdk.pixbuf_get_from_window(Gdk.get_default_root_window(), box.x, box.y,
                                        box.width, box.height)
    pixels = pixbuf.get_pixels()
    channels, stride = pixbuf.get_n_channels(), pixbuf.get_rowstride()
    return {tuple(pixels[y * stride + x * channels:y * stride + x * channels + 3])
            for y in range(box.height) for x in range(box.width)}


def real_click(obj):
    """A click of the first mouse button in the middle of the object. The
    motion and the click go in order on one connection; no --sync, which
    waits for a motion that never comes when the pointer is there already."""
    box = display.extents(obj)
    subprocess.run(["xdotool", "mousemove", str(box.x + box.width // 2),
                    str(box.y + box.height // 2), "click", "1"], check=True)


class FrequencyTest(unittest.TestCase):
    def test_a_frequency_entered_in_the_dialog_shows_in_its_cell_in_green(self):
        with QelApp() as qel:
            qel.wait_name("SIM-1001")  # its range is 215.000 to 217.000 MHz
            qel.wait_label("Range 215.000 \u2013 217.000 MHz")
            cell = qel.find("push button", "Channel 1 frequency")
            before = display.description(cell)
            display.wait_for(lambda: CYAN in colours_on_screen(cell), "the cell in cyan",
                             program=qel.program)
            real_click(cell)
            dialog = qel.wait_window("dialog", "Enter Frequency")
            field = qel.find("text", "Frequency (MHz)", root=dialog)
            display.wait_for(lambda: "focused" in display.states(field),
                             "the focus in the frequency field", program=qel.program)
            self.assertEqual(display.text(field), before)

            qel.type_more("216.3x")
            display.wait_for(lambda: display.text(field) == "216.3", "the typed frequency",
                             program=qel.program)
            qel.press("Up")
            display.wait_for(lambda: display.text(field) == "216.305", "one step up",
                             program=qel.program)
            qel.press("Return")
            qel.wait_window_gone("dialog", "Enter Frequency")
            display.wait_for(lambda: display.description(cell) == "216.305",
                             "the new frequency in the cell", program=qel.program)
            display.wait_for(lambda: GREEN in colours_on_screen(cell), "the cell in green",
                             program=qel.program)
            self.assertNotIn(CYAN, colours_on_screen(cell))

    def test_an_invalid_frequency_is_not_taken(self):
        with QelApp() as qel:
            qel.wait_name("SIM-1001")
            cell = qel.find("push button", "Channel 2 frequency")
            before = display.description(cell)
            real_click(cell)
            dialog = qel.wait_window("dialog", "Enter Frequency")
            field = qel.find("text", "Frequency (MHz)", root=dialog)
            display.wait_for(lambda: "focused" in display.states(field),
                             "the focus in the frequency field", program=qel.program)
            qel.type_more("216.021")
            qel.wait_label("The last digit must be 0 or 5", root=dialog)
            self.assertNotIn("sensitive",
                             display.states(qel.find("push button", "Enter", root=dialog)))
            qel.press("Return")
            qel.press("Escape")
            qel.wait_window_gone("dialog", "Enter Frequency")
            self.assertEqual(display.description(cell), before)


class SwitchTest(unittest.TestCase):
    def test_a_click_toggles_a_channel_switch(self):
        with QelApp() as qel:
            qel.wait_name("SIM-1001")
            switch = qel.find("toggle button", "Channel 3 voting")
            self.assertNotIn("checked", display.states(switch))
            real_click(switch)
            display.wait_for(lambda: "checked" in display.states(switch), "the switch on",
                             program=qel.program)
            display.wait_for(lambda: GREEN in colours_on_screen(switch), "a green thumb",
                             program=qel.program)
            real_click(switch)
            display.wait_for(lambda: "checked" not in display.states(switch), "the switch off",
                             program=qel.program)


if __name__ == "__main__":
    unittest.main()
