#!/usr/bin/python3
"""The settings form as a user meets it: build/qel_app with two simulated
units, a drop-down changed through the accessibility bus as a screen reader
does, and the delay typed with real key presses until a write takes it.
"""

import unittest

import qel_display as display
from e2e_app import QelApp


class FormTest(unittest.TestCase):
    def test_a_drop_down_takes_the_chosen_entry(self):
        with QelApp() as qel:
            qel.wait_name("SIM-1001")
            self.assertEqual(qel.entries("LED"), ["OFF", "ON", "DIM"])
            qel.choose("LED", "DIM")
            display.wait_for(lambda: qel.chosen("LED") == "DIM", "the new choice",
                             program=qel.program)
            # Another unit, another reference: the edited choice stays.
            qel.choose("Unit", "QEL 2. SIM-1002")
            qel.wait_name("SIM-1002")
            self.assertEqual(qel.chosen("LED"), "DIM")

    def test_an_invalid_delay_is_refused_until_it_is_fixed(self):
        with QelApp() as qel:
            qel.wait_name("SIM-1001")
            field = qel.find("text", "Delay (ms)")
            qel.type_into(field, "401")
            qel.wait_label("0-400")
            qel.click_button("Write QEL")
            refusal = qel.wait_window("alert", "Not written")
            qel.wait_label("Delay: must be 0 to 400", root=refusal)
            qel.click_button("OK", root=refusal)
            qel.wait_window_gone("alert", "Not written")

            qel.type_into(field, "40")
            qel.wait_gone("label", "0-400")
            self.assertEqual(display.text(field), "40")
            qel.click_button("Write QEL")
            report = qel.wait_window("alert", "Write complete")
            qel.click_button("OK", root=report)


if __name__ == "__main__":
    unittest.main()
