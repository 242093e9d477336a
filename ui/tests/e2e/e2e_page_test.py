#!/usr/bin/python3
"""The main page as a user meets it: build/qel_app with its real engine,
read through the accessibility bus on a display of its own. With two
simulated units, with none, with an engine library that does not load, and
started from a folder that holds a stranger's engine library.
"""

import os
import shutil
import tempfile
import unittest

import qel_display as display
from e2e_app import QelApp
from e2e_focus import FocusTrail


def sensitive(obj):
    return "sensitive" in display.states(obj)


class TwoSimulatedUnitsTest(unittest.TestCase):
    def test_units_panel_and_choosing_all_units(self):
        with QelApp(simulate=True) as qel:
            qel.wait_label("2 connected")
            self.assertEqual(qel.chosen("Unit"), "QEL 1. SIM-1001")
            self.assertEqual(qel.entries("Unit"),
                             ["QEL 1. SIM-1001", "QEL 2. SIM-1002", "All 2 units"])
            qel.wait_name("SIM-1001")
            labels = qel.labels()
            for caption in ("UNIT", "NAME", "SERIAL", "QEL CONNECTION"):
                self.assertIn(caption, labels)
            self.assertIn("1001", labels)
            # The unit's settings are known: no status line, no comparison
            # with the factory defaults, and every toolbar button works.
            self.assertNotIn("COMPARED WITH", labels)
            for button in ("Presets", "Read QEL", "Write QEL"):
                self.assertTrue(sensitive(qel.find("push button", button)), button)

            qel.choose("Unit", "All 2 units")
            qel.wait_label("(each unit keeps its own)")
            self.assertFalse(qel.showing("push button", "Name"))
            self.assertNotIn("SERIAL", qel.labels())
            self.assertEqual(qel.chosen("Unit"), "All 2 units")

            qel.choose("Unit", "QEL 2. SIM-1002")
            qel.wait_label("1002")
            qel.wait_name("SIM-1002")
            self.assertFalse(qel.showing("label", "(each unit keeps its own)"))

    def test_tab_goes_through_the_units_panel_as_it_reads(self):
        """From Write QEL, the last control, real Tab presses go round to
        the top of the page and through the units panel left to right: the
        Unit chooser, the Name at its right, then the channel table."""
        with QelApp(simulate=True) as qel:
            qel.wait_name("SIM-1001")
            unit = qel.find("combo box", "Unit")
            write = qel.find("push button", "Write QEL")
            with FocusTrail(qel.program) as trail:
                display.focus_window(display.x_window(qel.program.pid))
                write.queryComponent().grabFocus()
                trail.until(lambda focused: focused.name == "Write QEL", "the focus on Write QEL")
                qel.press("Tab")
                # The drop-down's button takes the focus, which has no name
                # of its own: it is found by where it is.
                focused = trail.next("the focus after Write QEL")
                self.assertTrue(focused.within(unit), f"{focused} is not the Unit chooser")
                for name in ("Name", "Channel 1 frequency"):
                    qel.press("Tab")
                    self.assertEqual(trail.next(f"the focus on {name}").name, name)


class DeveloperModeTest(unittest.TestCase):
    def test_the_developer_panel_is_named_by_its_title(self):
        """The expander's own lines are not on the accessibility tree: it is
        named by its title and described by its grey line."""
        with QelApp(simulate=True, environment={"QEL_DEVELOPER": "1"}) as qel:
            qel.wait_name("SIM-1001")
            panel = qel.find("toggle button", "DEVELOPER: unit details")
            display.wait_for(lambda: panel.description.startswith("uuid SIM0001 \u2022 "),
                             "the unit's details as the description", program=qel.program)
            self.assertNotIn("expanded", display.states(panel))
            display.click(panel)
            display.wait_for(lambda: "expanded" in display.states(panel), "the panel expanded",
                             program=qel.program)


class NoUnitTest(unittest.TestCase):
    def test_status_line_and_disabled_toolbar(self):
        with QelApp(simulate=False, no_units=True) as qel:
            qel.wait_label("Disconnected")
            status = qel.wait_label(lambda text: text.startswith("No QEL connected."))
            self.assertEqual(
                status.name,
                "No QEL connected. You can prepare settings or presets now; connect a QEL with "
                "its USB cable and press Write QEL. Differences from the unit show in green.")
            labels = qel.labels()
            self.assertIn("COMPARED WITH", labels)
            self.assertIn("Factory defaults", labels)
            self.assertEqual(labels.count("-"), 2, labels)  # name and serial
            self.assertFalse(qel.showing("combo box", "Unit"))
            self.assertFalse(qel.showing("push button", "Name"))
            self.assertTrue(sensitive(qel.find("push button", "Presets")))
            self.assertFalse(sensitive(qel.find("push button", "Read QEL")))
            self.assertFalse(sensitive(qel.find("push button", "Write QEL")))


class StartupErrorTest(unittest.TestCase):
    def test_an_engine_library_that_does_not_load_shows_the_error_page(self):
        with tempfile.TemporaryDirectory() as folder:
            with open(os.path.join(folder, "libqel_engine.so"), "w") as broken:
                broken.write("not a library\n")
            with QelApp(simulate=False, environment={"QEL_ENGINE_DIR": folder}) as qel:
                qel.wait_label("The program could not start")
                message = qel.wait_label(
                    lambda text: text.startswith("The engine library could not be loaded"))
                self.assertIn(os.path.join(folder, "libqel_engine.so"), message.name)
                self.assertIn("QEL_ENGINE_DIR", message.name)
                self.assertFalse(qel.showing("push button", "Write QEL"))
                display.wait_for(
                    lambda: "Start-up error: The engine library could not be loaded"
                    in qel.program.stderr(), "the error on standard error", program=qel.program)
                self.assertTrue(qel.program.running())

    def test_a_library_in_the_folder_it_is_started_from_is_never_run(self):
        # An unpacked archive or a shared folder may hold a libqel_engine.so
        # of anyone's making where a build would put it: the program loads
        # its own, beside itself, and the stranger's constructor never runs.
        with tempfile.TemporaryDirectory() as folder:
            marker = os.path.join(folder, "planted-library-ran")
            for place in ("build/lib", "lib", "."):
                os.makedirs(os.path.join(folder, place), exist_ok=True)
                shutil.copy(os.environ["QEL_PLANTED_ENGINE"],
                            os.path.join(folder, place, "libqel_engine.so"))
            environment = {"QEL_PLANTED_MARKER": marker}
            with QelApp(simulate=True, environment=environment, cwd=folder) as qel:
                qel.wait_label("2 connected")
                self.assertFalse(os.path.exists(marker), "the planted library ran")


if __name__ == "__main__":
    unittest.main()
