#!/usr/bin/python3
"""Reading a unit back as a user does it: build/qel_app with two simulated
units; the edited settings changed by a recalled preset (the factory
defaults) and by a new unit name, then "Read QEL" clicked through the
accessibility bus. Whether the edited settings still differ from the
unit's shows in whether the next "Read QEL" asks.
"""

import unittest

import qel_display as display
from e2e_app import QelApp
from e2e_focus import click_with_mouse, wait_focused

QUESTION = "Discard the changes that have not been written and load the unit's settings?"


def recall_factory_defaults(qel):
    qel.click_button("Presets")
    dialog = qel.wait_window("dialog", "Presets")
    display.click(qel.find("radio button", "factory_defaults", root=dialog))
    display.wait_for(lambda: "enabled" in display.states(qel.find("push button", "Recall",
                                                                  root=dialog)),
                     "Recall enabled", program=qel.program)
    qel.click_button("Recall", root=dialog)
    qel.wait_window_gone("dialog", "Presets")


def answer_read_question(qel, button):
    qel.click_button("Read QEL")
    question = qel.wait_window("alert", "Read QEL")
    qel.wait_label(QUESTION, root=question)
    qel.click_button(button, root=question)
    qel.wait_window_gone("alert", "Read QEL")


def read_asks_nothing(qel):
    qel.click_button("Read QEL")
    # Clicks are taken in order: once the presets dialog has opened, the
    # read has been handled.
    qel.click_button("Presets")
    dialog = qel.wait_window("dialog", "Presets")
    asked = qel.windows("alert")
    qel.click_button("Close", root=dialog)
    qel.wait_window_gone("dialog", "Presets")
    return asked == []


class ReadTest(unittest.TestCase):
    def test_cancel_keeps_the_changes_and_continue_restores_the_unit(self):
        with QelApp() as qel:
            qel.wait_name("SIM-1001")
            recall_factory_defaults(qel)

            answer_read_question(qel, "Cancel")
            answer_read_question(qel, "Cancel")  # still changed: it asks again

            answer_read_question(qel, "Continue")
            self.assertTrue(read_asks_nothing(qel), "the unit's settings are back")

    def test_the_focus_is_back_on_read_after_the_question(self):
        """Answered with the real mouse, whose press on a button of the
        question takes the focus there first, the question leaves the focus
        on Read QEL, and screen readers hear of it."""
        with QelApp() as qel:
            qel.wait_name("SIM-1001")
            for button in ("Cancel", "Continue"):
                with self.subTest(button):
                    recall_factory_defaults(qel)
                    read = qel.find("push button", "Read QEL")
                    click_with_mouse(read)
                    question = qel.wait_window("alert", "Read QEL")
                    click_with_mouse(qel.find("push button", button, root=question))
                    qel.wait_window_gone("alert", "Read QEL")
                    wait_focused(qel, read)

    def test_a_new_name_is_kept_or_discarded_with_the_rest(self):
        with QelApp() as qel:
            qel.wait_name("SIM-1001")
            display.click(qel.find("push button", "Name"))
            dialog = qel.wait_window("dialog", "Name")
            field = qel.find("text", "Unit Name", root=dialog)
            qel.type_into(field, "Stage_A")
            qel.press("Return")
            qel.wait_name("Stage_A")

            answer_read_question(qel, "Cancel")
            qel.wait_name("Stage_A")
            answer_read_question(qel, "Continue")
            qel.wait_name("SIM-1001")

    def test_all_units_read_back_the_first_unit(self):
        with QelApp() as qel:
            qel.wait_name("SIM-1001")
            qel.choose("Unit", "All 2 units")
            display.wait_for(lambda: qel.chosen("Unit") == "All 2 units", "all units chosen",
                             program=qel.program)
            recall_factory_defaults(qel)
            answer_read_question(qel, "Continue")
            self.assertTrue(read_asks_nothing(qel))


if __name__ == "__main__":
    unittest.main()
