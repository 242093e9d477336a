#!/usr/bin/python3
"""The presets file under the limits the system sets, as a user meets them:
build/qel_app with two simulated units and a data folder of its own, driven
through the accessibility bus. Started under a file-size limit (prlimit
--fsize) that the presets file would pass, the program says so when a store
fails, keeps running with the change in its list, and saves it with the
next store once the limit is raised.
"""

import os
import subprocess
import unittest

import qel_display as display
from e2e_app import DataFolder, QelApp

NEW = "New Preset"
NOT_SAVED = "Preset not saved"
TOO_LARGE = ("The presets file would be larger than this program may write under its "
             "file-size limit (ulimit -f).")
ADVICE = "The list keeps the change; the next store or delete that succeeds writes it to the file."

# The file-size limit the program runs under (the soft one: the hard one
# stays unlimited, so that the test can raise it again without a privilege),
# far above anything else the program writes (its standard error goes to a
# file too).
LIMIT = 1 << 20


def entries(dialog):
    return [entry.name for entry in display.find_all(dialog, "radio button")]


def store_new(qel, dialog, name):
    """Stores the edited settings as a new preset named `name`."""
    new = qel.find("radio button", NEW, root=dialog)
    display.click(new)
    display.wait_for(lambda: "checked" in display.states(new), f"{NEW!r} chosen",
                     program=qel.program)
    field = qel.find("text", "New Preset Name", root=dialog)
    qel.type_into(field, name)
    display.wait_for(lambda: display.text(field) == name, f"the name {name!r}",
                     program=qel.program)
    qel.click_button("Store", root=dialog)


class FileSizeLimitTest(unittest.TestCase):
    def setUp(self):
        self.data = DataFolder()
        self.addCleanup(self.data.remove)

    def bytes_on_disk(self):
        with open(self.data.file, "rb") as source:
            return source.read()

    def test_a_store_past_the_limit_says_so_and_the_program_keeps_the_change(self):
        # Read whole (reading has no such limit); any store makes it larger.
        self.data.write([{"name": "Large", "qel": {"note": "n" * LIMIT}}])
        before = self.bytes_on_disk()
        with QelApp(environment=self.data.environment(),
                    wrapper=["prlimit", f"--fsize={LIMIT}:unlimited"]) as qel:
            qel.wait_name("SIM-1001")
            qel.click_button("Presets")
            dialog = qel.wait_window("dialog", "Presets")
            self.assertIn("Large", entries(dialog))

            store_new(qel, dialog, "Stage")
            message = qel.wait_window("alert", NOT_SAVED)
            qel.wait_label(TOO_LARGE, root=message)
            qel.wait_label(ADVICE, root=message)
            qel.click_button("OK", root=message)
            qel.wait_window_gone("alert", NOT_SAVED)
            self.assertTrue(qel.program.running())
            self.assertIn("Stage", entries(dialog))
            self.assertEqual(self.bytes_on_disk(), before)
            self.assertEqual(sorted(os.listdir(self.data.folder)),
                             ["presets.json", "presets.json.lock"],
                             "no temporary file left")

            # Once the limit is raised, the next store takes the change along.
            subprocess.run(["prlimit", f"--pid={qel.program.pid}", "--fsize=unlimited"],
                           check=True)
            store_new(qel, dialog, "Later")
            qel.wait_label('Saved preset "Later"')
            self.assertEqual(self.data.names(), ["Large", "Stage", "Later"])


if __name__ == "__main__":
    unittest.main()
