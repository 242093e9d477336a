#!/usr/bin/python3
"""The unit name dialog and the questions of the page as a user meets them:
build/qel_app in simulation, driven with real key presses and clicks (xdotool)
and read through the accessibility bus.
"""

import unittest

import qel_display as display
from e2e_app import QelApp

ERROR = "Enter 1 to 15 letters, digits, - or _"


def open_name_dialog(qel):
    display.click(qel.find("push button", "Name"))
    dialog = qel.wait_window("dialog", "Name")
    field = qel.find("text", "Unit Name", root=dialog)
    display.wait_for(lambda: "focused" in display.states(field), "the focus in the name field",
                     program=qel.program)
    return dialog, field


class NameDialogTest(unittest.TestCase):
    def test_typing_is_filtered_and_enter_takes_only_a_valid_name(self):
        with QelApp() as qel:
            qel.wait_name("SIM-1001")
            dialog, field = open_name_dialog(qel)
            self.assertEqual(display.text(field), "SIM-1001")
            qel.type_into(field, "my unit 1")
            display.wait_for(lambda: display.text(field) == "my_unit_1", "the filtered text",
                             program=qel.program)
            qel.type_more("234567x")
            display.wait_for(lambda: display.text(field) == "my_unit_1234567",
                             "fifteen characters", program=qel.program)

            # Emptied, the field says what it needs and Enter does nothing.
            qel.press("ctrl+a")
            qel.press("BackSpace")
            qel.wait_label(ERROR, root=dialog)
            self.assertNotIn("sensitive", display.states(qel.find("push button", "Enter",
                                                                  root=dialog)))
            qel.press("Return")
            qel.type_more("Stage_A")
            display.wait_for(lambda: display.text(field) == "Stage_A", "the new name",
                             program=qel.program)
            self.assertEqual(qel.windows("dialog"), ["Name"], "Return on an empty field")
            qel.press("Return")
            qel.wait_window_gone("dialog", "Name")
            qel.wait_name("Stage_A")

    def test_escape_and_a_click_outside_change_nothing(self):
        with QelApp() as qel:
            qel.wait_name("SIM-1001")
            dialog, field = open_name_dialog(qel)
            qel.type_into(field, "Other")
            display.wait_for(lambda: display.text(field) == "Other", "the typed name",
                             program=qel.program)
            qel.press("Escape")
            qel.wait_window_gone("dialog", "Name")

            dialog, field = open_name_dialog(qel)
            qel.type_into(field, "Other")
            qel.click_outside(dialog)
            qel.wait_window_gone("dialog", "Name")
            qel.wait_name("SIM-1001")


class ReadQuestionTest(unittest.TestCase):
    def test_read_asks_before_discarding_a_new_name(self):
        with QelApp() as qel:
            qel.wait_name("SIM-1001")
            dialog, field = open_name_dialog(qel)
            qel.type_into(field, "Stage_A")
            qel.press("Return")
            qel.wait_name("Stage_A")

            qel.click_button("Read QEL")
            question = qel.wait_window("alert", "Read QEL")
            qel.wait_label("Discard the changes that have not been written and load the unit's "
                           "settings?", root=question)
            qel.press("Escape")
            qel.wait_window_gone("alert", "Read QEL")
            qel.wait_name("Stage_A")

            qel.click_button("Read QEL")
            question = qel.wait_window("alert", "Read QEL")
            qel.click_button("Continue", root=question)
            qel.wait_window_gone("alert", "Read QEL")
            qel.wait_name("SIM-1001")


if __name__ == "__main__":
    unittest.main()
