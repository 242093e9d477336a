#!/usr/bin/python3
"""Writing changed settings as a user does it: build/qel_app with two
simulated units (SIM0001 "SIM-1001" with 10 channels, SIM0002 "SIM-1002"
with 8), changes made through the unit name dialog and through a preset,
"Write QEL" clicked through the accessibility bus, the busy state and the
report read back from it.
"""

import unittest

import qel_display as display
from e2e_app import WRITING, DataFolder, QelApp

CONFIRMED = ": saved and confirmed"


def rename_unit(qel, name):
    display.click(qel.find("push button", "Name"))
    dialog = qel.wait_window("dialog", "Name")
    field = qel.find("text", "Unit Name", root=dialog)
    display.wait_for(lambda: "focused" in display.states(field), "the focus in the name field",
                     program=qel.program)
    qel.type_into(field, name)
    display.wait_for(lambda: display.text(field) == name, f"the name {name!r}",
                     program=qel.program)
    qel.press("Return")
    qel.wait_window_gone("dialog", "Name")
    qel.wait_name(name)


def close_report(qel, title="Write complete"):
    report = qel.wait_window("alert", title)
    lines = [text for text in qel.labels(report) if text not in (title, "OK")]
    qel.click_button("OK", root=report)
    qel.wait_window_gone("alert", title)
    return lines


class WriteUnitsTest(unittest.TestCase):
    def test_a_new_name_is_written_and_confirmed(self):
        with QelApp() as qel:
            qel.wait_name("SIM-1001")
            rename_unit(qel, "Stage_A")
            qel.click_button("Write QEL")
            qel.wait_label(WRITING)
            self.assertFalse(qel.showing("push button", "Write QEL"))
            lines = close_report(qel)
            # Named as the unit was listed when its confirmation came: by
            # then it may already report its new name.
            self.assertIn(lines, (["SIM-1001" + CONFIRMED], ["Stage_A" + CONFIRMED]))
            qel.wait_gone("label", WRITING)
            qel.wait_name("Stage_A")
            # The unit now has the name: nothing is left to discard.
            qel.click_button("Read QEL")
            qel.click_button("Presets")
            dialog = qel.wait_window("dialog", "Presets")
            self.assertEqual(qel.windows("alert"), [])
            qel.click_button("Close", root=dialog)

    def test_all_units_are_written_and_each_confirms(self):
        with QelApp() as qel:
            qel.wait_name("SIM-1001")
            qel.choose("Unit", "All 2 units")
            display.wait_for(lambda: qel.chosen("Unit") == "All 2 units", "all units chosen",
                             program=qel.program)
            qel.click_button("Write QEL")
            qel.wait_label(WRITING)
            lines = close_report(qel)
            # The edited settings have SIM0001's ten channels; channels 9
            # and 10 are off, so SIM0002 is written without a question.
            self.assertEqual(lines[0], "SIM-1002 has 8 channels: channels 9\u201310 not written")
            self.assertCountEqual(lines[1:], ["SIM-1001" + CONFIRMED, "SIM-1002" + CONFIRMED])
            self.assertIn("sensitive", display.states(qel.find("push button", "Write QEL")))


class ChannelsNotWrittenTest(unittest.TestCase):
    """Ten edited channels with 9 and 10 on, from a preset, for the unit
    with eight."""

    def setUp(self):
        self.data = DataFolder()
        self.addCleanup(self.data.remove)
        channels = [{"channelNumber": n, "frequency": 200000 + 25 * n, "delayEnable": False,
                     "votingEnable": False, "channelEnable": n in (1, 9, 10)}
                    for n in range(1, 11)]
        self.data.write([{"name": "Wide", "qel": {"channels": channels}}])

    def test_enabled_channels_the_unit_lacks_are_asked_about(self):
        with QelApp(environment=self.data.environment()) as qel:
            qel.wait_name("SIM-1001")
            qel.choose("Unit", "QEL 2. SIM-1002")
            qel.wait_name("SIM-1002")
            qel.click_button("Presets")
            presets = qel.wait_window("dialog", "Presets")
            display.click(qel.find("radio button", "Wide", root=presets))
            qel.click_button("Recall", root=presets)
            qel.wait_window_gone("dialog", "Presets")

            warning = "SIM-1002 has 8 channels: channels 9\u201310 not written (enabled: 9, 10)"
            qel.click_button("Write QEL")
            question = qel.wait_window("alert", "Some channels will not be written")
            qel.wait_label(warning + "\n\nWrite the rest?", root=question)
            qel.click_button("Cancel", root=question)
            qel.wait_window_gone("alert", "Some channels will not be written")
            self.assertFalse(qel.showing("label", WRITING), "nothing was sent")
            self.assertIn("sensitive", display.states(qel.find("push button", "Write QEL")))

            qel.click_button("Write QEL")
            question = qel.wait_window("alert", "Some channels will not be written")
            qel.click_button("Continue", root=question)
            lines = close_report(qel)
            self.assertEqual(lines, ["SIM-1002 has 8 channels: channels 9\u201310 not written",
                                     "SIM-1002" + CONFIRMED])


if __name__ == "__main__":
    unittest.main()
