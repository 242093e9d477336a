#!/usr/bin/python3
"""Writing and reading as a user does it: build/qel_app with two simulated
units, the toolbar's buttons clicked through the accessibility bus.
"""

import unittest

import qel_display as display
from e2e_app import WRITING, QelApp
from e2e_focus import click_with_mouse, wait_focused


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


class FocusAfterWriteTest(unittest.TestCase):
    """Write QEL hides under the keyboard focus while the write is pending.
    However its report is closed, the focus is on Write QEL again, as a
    screen reader hears, and the keys go on from there: the next write is
    started with the space bar."""

    def test_closing_the_report_gives_the_focus_back_to_write(self):
        with QelApp() as qel:
            qel.wait_name("SIM-1001")
            click_with_mouse(qel.find("push button", "Write QEL"))
            closings = [
                ("a click on OK",
                 lambda report: click_with_mouse(qel.find("push button", "OK", root=report))),
                ("Return", lambda report: qel.press("Return")),
                ("Escape", lambda report: qel.press("Escape")),
            ]
            for index, (how, close) in enumerate(closings):
                if index > 0:
                    qel.press("space")
                report = qel.wait_window("alert", "Write complete")
                close(report)
                qel.wait_window_gone("alert", "Write complete")
                wait_focused(qel, qel.find("push button", "Write QEL"),
                             f"the focus on Write QEL after {how}")

            qel.choose("Unit", "All 2 units")
            display.wait_for(lambda: qel.chosen("Unit") == "All 2 units", "all units chosen",
                             program=qel.program)
            qel.press("space")
            report = qel.wait_window("alert", "Write complete")
            qel.wait_label("SIM-1002: saved and confirmed", root=report)
            click_with_mouse(qel.find("push button", "OK", root=report))
            qel.wait_window_gone("alert", "Write complete")
            wait_focused(qel, qel.find("push button", "Write QEL"),
                         "the focus on Write QEL after writing all units")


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
