#!/usr/bin/python3
"""The presets dialog as a user meets it: build/qel_app with two simulated
units and a data folder of its own, driven with real key presses and
clicks through the accessibility bus. What the presets change is read
where the user can see it without the channel table: the file the store
writes (a preset stored after a recall holds what the recall brought) and
whether "Read QEL" asks about unsaved changes.
"""

import json
import os
import shutil
import unittest

import qel_display as display
from e2e_app import DataFolder, QelApp
from e2e_focus import click_with_mouse, wait_focused

NEW = "New Preset"
BUILT_IN = "factory_defaults"
class PresetsUser:
    """The user's moves in the presets dialog."""

    def __init__(self, qel):
        self.qel = qel
        self.dialog = None

    def open(self):
        self.qel.click_button("Presets")
        self.dialog = self.qel.wait_window("dialog", "Presets")
        return self.dialog

    def wait_closed(self):
        self.qel.wait_window_gone("dialog", "Presets")

    def entries(self):
        return [entry.name for entry in display.find_all(self.dialog, "radio button")]

    def wait_entries(self, names):
        display.wait_for(lambda: self.entries() == names, f"the entries {names}",
                         program=self.qel.program)

    def chosen(self):
        return [entry.name for entry in display.find_all(self.dialog, "radio button")
                if "checked" in display.states(entry)]

    def choose(self, entry):
        display.click(self.qel.find("radio button", entry, root=self.dialog))
        display.wait_for(lambda: self.chosen() == [entry], f"{entry!r} chosen",
                         program=self.qel.program)

    def field(self):
        return self.qel.find("text", lambda name: name in ("New Preset Name", "Preset Name"),
                             root=self.dialog)

    def enabled(self, button):
        return "sensitive" in display.states(self.qel.find("push button", button,
                                                           root=self.dialog))

    def click(self, button):
        self.qel.click_button(button, root=self.dialog)

    def store_new(self, name):
        """Stores the edited settings as a new preset and waits until the
        snack bar says so."""
        self.choose(NEW)
        self.qel.type_into(self.field(), name)
        display.wait_for(lambda: display.text(self.field()) == name, f"the name {name!r}",
                         program=self.qel.program)
        self.click("Store")
        self.qel.wait_label(f'Saved preset "{name}"')

    def recall(self, entry):
        self.choose(entry)
        self.click("Recall")
        self.wait_closed()


def assert_read_asks(qel):
    """"Read QEL" asks before discarding the edited settings, which differ
    from the unit's; the question is cancelled, which keeps them."""
    qel.click_button("Read QEL")
    question = qel.wait_window("alert", "Read QEL")
    qel.click_button("Cancel", root=question)
    qel.wait_window_gone("alert", "Read QEL")


def assert_read_asks_nothing(qel):
    """"Read QEL" goes back to the unit at once: the edited settings are the
    unit's."""
    qel.click_button("Read QEL")
    # Clicks are taken in order: once the presets dialog has opened, the
    # read has been handled, and it asked nothing.
    qel.click_button("Presets")
    dialog = qel.wait_window("dialog", "Presets")
    assert qel.windows("alert") == [], "Read QEL asked about unsaved changes"
    qel.click_button("Close", root=dialog)
    qel.wait_window_gone("dialog", "Presets")


class PresetsTest(unittest.TestCase):
    def setUp(self):
        self.data = DataFolder()
        self.addCleanup(self.data.remove)

    def assert_store_layout(self):
        """presets.json as the store writes it: the presets, then the time of
        the save, two-blank indentation, no line break at the end."""
        text = self.data.text()
        document = json.loads(text)
        self.assertEqual(list(document), ["presets", "lastUpdated"])
        self.assertRegex(document["lastUpdated"], r"^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}(\d{3})?$")
        for preset in document["presets"]:
            self.assertEqual(list(preset), ["name", "qel"])
        self.assertEqual(text, json.dumps(document, indent=2, ensure_ascii=False))

    def test_store_recall_and_delete(self):
        with QelApp(environment=self.data.environment()) as qel:
            qel.wait_name("SIM-1001")
            user = PresetsUser(qel)
            user.open()
            self.assertEqual(user.entries(), [BUILT_IN, NEW])
            self.assertEqual(user.chosen(), [NEW])
            self.assertEqual([user.enabled(b) for b in ("Delete", "Recall", "Store")],
                             [False, False, False])
            qel.wait_label("Stored in " + self.data.file, root=user.dialog)

            # Store the unit's own settings as "Stage".
            user.store_new("Stage")
            user.wait_entries([BUILT_IN, "Stage", NEW])
            self.assertEqual(user.chosen(), ["Stage"])
            qel.find("text", "Preset Name", root=user.dialog)
            self.assertEqual(self.data.names(), ["Stage"])
            self.assert_store_layout()
            stage = self.data.preset("Stage")
            self.assertEqual(len(stage["channels"]), 10, "SIM0001's ten channels")
            self.assertNotIn("charge", stage, "the charge was not edited")

            # The built-in entry changes the edited settings to the factory
            # defaults, and "Read QEL" now has changes to ask about.
            user.choose(BUILT_IN)
            self.assertEqual(display.text(user.field()), BUILT_IN)
            self.assertNotIn("enabled", display.states(user.field()))
            self.assertEqual([user.enabled(b) for b in ("Delete", "Recall", "Store")],
                             [False, True, False])
            user.click("Recall")
            user.wait_closed()
            self.assertEqual(qel.windows("alert"), [], "every value of the defaults is usable")
            assert_read_asks(qel)

            user.open()
            user.store_new("Defaults")
            defaults = self.data.preset("Defaults")
            self.assertNotEqual(defaults, stage)

            # Recalling "Stage" brings its values back: stored again over
            # "Defaults", they are Stage's, and nothing is left unsaved.
            user.recall("Stage")
            user.open()
            user.choose("Defaults")
            self.assertEqual(display.text(user.field()), "Defaults")
            user.click("Store")
            display.wait_for(lambda: self.data.preset("Defaults") == stage,
                             "Stage's values stored as Defaults", program=qel.program)
            user.click("Close")
            user.wait_closed()
            assert_read_asks_nothing(qel)

            # Deleting asks first.
            user.open()
            user.choose("Defaults")
            user.click("Delete")
            question = qel.wait_window("alert", "Delete preset")
            qel.wait_label('Delete "Defaults"?', root=question)
            qel.click_button("Cancel", root=question)
            qel.wait_window_gone("alert", "Delete preset")
            self.assertEqual(user.entries(), [BUILT_IN, "Stage", "Defaults", NEW])
            user.click("Delete")
            question = qel.wait_window("alert", "Delete preset")
            qel.click_button("Continue", root=question)
            user.wait_entries([BUILT_IN, "Stage", NEW])
            self.assertEqual(user.chosen(), [NEW])
            display.wait_for(lambda: self.data.names() == ["Stage"], "Defaults gone from the file",
                             program=qel.program)
            self.assert_store_layout()

    def test_a_preset_with_wrong_types_is_partly_loaded(self):
        self.data.write([{"name": "Odd", "qel": {"delayMs": "slow", "led": "OFF",
                                                 "gainBoost": 3}}])
        with QelApp(environment=self.data.environment()) as qel:
            qel.wait_name("SIM-1001")
            user = PresetsUser(qel)
            user.open()
            self.assertEqual(user.entries(), [BUILT_IN, "Odd", NEW])
            user.recall("Odd")
            message = qel.wait_window("alert", "Preset partly loaded")
            qel.wait_label("These values were not usable: delayMs, gainBoost", root=message)
            qel.click_button("OK", root=message)
            qel.wait_window_gone("alert", "Preset partly loaded")
            assert_read_asks(qel)  # the usable LED value was taken

    def test_odd_values_in_a_hand_edited_file_cost_no_preset(self):
        """A number out of range, a lone surrogate escape and a value nested
        deeper than the program follows: every preset loads, the odd values
        are named when their preset is recalled, and the file keeps them as
        written, with no backup."""
        os.makedirs(self.data.folder)
        deep = "[" * 70 + "]" * 70
        odd = ('{"presets":[{"name":"Stage A","qel":{}},'
               '{"name":"B","qel":{"delayMs":1e400,"hphMode":' + deep + ','
               '"led":"\\ud800","squelch":"LOW"}},'
               '{"name":"Nul\\u0000name","qel":{}}]}')
        with open(self.data.file, "w", encoding="utf-8") as out:
            out.write(odd)
        with QelApp(environment=self.data.environment()) as qel:
            qel.wait_name("SIM-1001")
            user = PresetsUser(qel)
            user.open()
            self.assertEqual(user.entries(), [BUILT_IN, "Stage A", "B", "Nul\u2400name", NEW])
            user.recall("B")
            message = qel.wait_window("alert", "Preset partly loaded")
            qel.wait_label("These values were not usable: delayMs, hphMode, led", root=message)
            qel.click_button("OK", root=message)
            qel.wait_window_gone("alert", "Preset partly loaded")

            user.open()
            user.store_new("C")
            text = self.data.text()
            self.assertIn('"delayMs": 1e400', text)
            self.assertIn('"led": "\\ud800"', text)
            self.assertIn('"name": "Nul\\u0000name"', text)
            self.assertEqual(self.data.names(), ["Stage A", "B", "Nul\x00name", "C"])
            self.assertEqual(self.data.preset("B")["hphMode"], json.loads(deep))
            self.assertFalse(os.path.exists(self.data.file + ".bak"))

    def test_a_presets_folder_that_cannot_be_written(self):
        cases = [
            ("a file where the folder goes", self.block_folder,
             lambda: f"Could not write {self.data.folder}: Not a directory"),
            ("a folder where the file goes", self.block_file,
             lambda: f"{self.data.file} is a folder, not a file: move or rename it, then try "
                     "again."),
        ]
        for what, block, reason in cases:
            with self.subTest(what):
                shutil.rmtree(self.data.home, ignore_errors=True)
                os.makedirs(self.data.home)
                block()
                on_disk = self.disk_snapshot()
                with QelApp(environment=self.data.environment()) as qel:
                    qel.wait_name("SIM-1001")
                    user = PresetsUser(qel)
                    user.open()
                    entries = user.entries()
                    user.choose(NEW)
                    qel.type_into(user.field(), "Stage")
                    user.click("Store")
                    message = qel.wait_window("alert", "Preset not saved")
                    qel.wait_label(reason(), root=message)
                    self.assertFalse(qel.showing("label", 'Saved preset "Stage"'))
                    qel.click_button("OK", root=message)
                    qel.wait_window_gone("alert", "Preset not saved")
                    # The dialog is still there, with the change in its list.
                    self.assertEqual(qel.windows("dialog"), ["Presets"])
                    self.assertEqual(user.entries(), entries[:-1] + ["Stage", NEW])
                    self.assertEqual(self.disk_snapshot(), on_disk)

    def test_a_folder_in_place_of_the_file_is_named_when_the_dialog_opens(self):
        os.makedirs(self.data.file)
        with QelApp(environment=self.data.environment()) as qel:
            qel.wait_name("SIM-1001")
            user = PresetsUser(qel)
            user.open()
            qel.wait_label("The presets file is a folder, not a file, so no presets were loaded. "
                           "Move or rename it to store presets.", root=user.dialog)

    def block_folder(self):
        with open(self.data.folder, "w", encoding="utf-8") as out:
            out.write("not a folder")

    def block_file(self):
        os.makedirs(self.data.file)

    def disk_snapshot(self):
        """Every file under the data folder with its bytes, but for the
        empty lock file that a save takes, which holds no presets."""
        snapshot = {}
        for folder, _, files in os.walk(self.data.home):
            for name in files:
                path = os.path.join(folder, name)
                if path == self.data.file + ".lock":
                    continue
                with open(path, "rb") as source:
                    snapshot[path] = source.read()
        return snapshot

    def test_deleting_leaves_the_focus_on_the_list(self):
        """After a delete the keys act on the list, from the entry that took
        the deleted one's place, and screen readers hear that it has the
        focus; "New Preset" is chosen. The buttons are clicked through
        their accessible actions, as a screen reader does, and with the
        real mouse, whose press on Continue moves the focus there first."""
        with QelApp(environment=self.data.environment()) as qel:
            qel.wait_name("SIM-1001")
            user = PresetsUser(qel)
            user.open()
            for name in ("A", "B", "C", "D", "E"):
                user.store_new(name)
            cases = [
                # how the entry and the buttons are clicked, the preset
                # deleted, the entries left, the entry then focused, and
                # the one the Up key then chooses
                ("accessible actions", display.click, "B", ["A", "C", "D", "E"], "C", "A"),
                ("the mouse", click_with_mouse, "D", ["A", "C", "E"], "E", "C"),
            ]
            for how, click, deleted, left, focused, above in cases:
                with self.subTest(how):
                    click(qel.find("radio button", deleted, root=user.dialog))
                    display.wait_for(lambda: user.chosen() == [deleted], f"{deleted} chosen",
                                     program=qel.program)
                    click(qel.find("push button", "Delete", root=user.dialog))
                    question = qel.wait_window("alert", "Delete preset")
                    click(qel.find("push button", "Continue", root=question))
                    user.wait_entries([BUILT_IN] + left + [NEW])
                    self.assertEqual(user.chosen(), [NEW])
                    wait_focused(qel, qel.find("radio button", focused, root=user.dialog))
                    qel.press("Up")
                    display.wait_for(lambda: user.chosen() == [above],
                                     f"{above} chosen with the Up key", program=qel.program)
                    self.assertEqual(display.text(user.field()), above)


if __name__ == "__main__":
    unittest.main()
