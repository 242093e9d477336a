#!/usr/bin/python3
"""Writing and reading as a user does it: build/qel_app with two simulated
units, the toolbar's buttons clicked through the accessibility bus.
"""

import unittest

import qel_display as display
from e2e_app import WRITING, QelApp



class WriteTest(unittest.TestCase):
    def test_writing_the_unchanged_settings_to_one_unit(self):
        with QelApp() as qel:
            qel.wait_name("SIM-1001")
            qel.click_button("Write QEL")
            qel.wait_label(WRITING)
            self.assertFalse(qel.showing("push button", "Write QEL"),
                             "the Write button gives way to the busy indicator")
            report = qel.wait_window("alert", "Write complete")
            qel.wait_label("SIM-1001: saved and confirmed", root=report)
            qel.click_button("OK", root=report)
            qel.wait_window_gone("alert", "Write complete")
            self.assertFalse(qel.showing("label", WRITING))
            self.assertIn("sensitive", display.states(qel.find("push button", "Write QEL")))


class ReadTest(unittest.TestCase):
    def test_read_without_changes_resets_at_once(self):
        with QelApp() as qel:
            qel.wait_name("SIM-1001")
            qel.click_button("Read QEL")
            # Clicks are taken in order: once the name dialog has opened, the
            # read has been handled, and it asked nothing.
            qel.click_button("Name")
            qel.wait_window("dialog", "Name")
            self.assertEqual(qel.windows("alert"), [])
            qel.press("Escape")
            qel.wait_window_gone("dialog", "Name")


if __name__ == "__main__":
    unittest.main()
