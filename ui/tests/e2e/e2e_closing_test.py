#!/usr/bin/python3
"""Closing the window while a stored preset has not reached the presets
file: build/qel_app with two simulated units, another process holding the
file's lock (or a store that failed), and the window asked to close as a
window manager's close button does, each request confirmed as received and
never sent twice. The close waits for the preset to reach the file, or asks
"Presets not saved yet" when that takes long or fails; once the preset is
saved, it waits for what the user started meanwhile: a write is confirmed
and its message dismissed before the window goes, and no question is asked.
"""

import os
import subprocess
import sys
import unittest

import qel_display as display
from e2e_app import TITLE, WRITING, DataFolder, QelApp
from e2e_presets_test import BUILT_IN, NEW, PresetsUser

UNSAVED = "Presets not saved yet"
CLOSING = "Closing once the presets are saved\u2026"
WAITING_NOTICE = ("Waiting for the presets file: another program is using it (it holds "
                  "presets.json.lock). The change is saved as soon as that program lets go of it.")
WAITING_REASON = ("Another program is using the presets file (it holds presets.json.lock), so "
                  "the last change to the presets waits to be saved.")


class LockElsewhere:
    """Another process that holds the presets file's lock (flock on
    presets.json.lock), as another copy of the program does while it saves,
    until it lets go."""

    HOLD = ("import fcntl, sys\n"
            "lock = open(sys.argv[1], 'a')\n"
            "fcntl.flock(lock, fcntl.LOCK_EX)\n"
            "print('held', flush=True)\n"
            "sys.stdin.read()\n")

    def __init__(self, data):
        os.makedirs(data.folder, exist_ok=True)
        self.process = subprocess.Popen([sys.executable, "-c", self.HOLD, data.file + ".lock"],
                                        stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
        assert self.process.stdout.readline() == "held\n", "the lock was not taken"

    def let_go(self):
        if self.process.poll() is None:
            self.process.stdin.close()
            self.process.wait(10)
        self.process.stdout.close()


def quitting_environment(data):
    """The program's environment for a test in which it quits by itself:
    under AddressSanitizer, the leak check at its exit must see whole stacks
    to tell the memory that GLib keeps on purpose (tests/display/
    gtk.lsan-supp) from a leak."""
    options = os.environ.get("ASAN_OPTIONS", "")
    return dict(data.environment(), ASAN_OPTIONS=options + ":fast_unwind_on_malloc=0")


def close_once(qel):
    """Asks the main window to close, once."""
    display.close_window_once(display.x_window(qel.program.pid, TITLE))


def store_stage(qel):
    """Opens the presets dialog and stores "Stage" as a new preset."""
    qel.wait_name("SIM-1001")
    user = PresetsUser(qel)
    user.open()
    user.choose(NEW)
    qel.type_into(user.field(), "Stage")
    user.click("Store")
    return user


class ClosingTest(unittest.TestCase):
    def setUp(self):
        self.data = DataFolder()
        self.addCleanup(self.data.remove)

    def hold_the_lock(self):
        self.lock = LockElsewhere(self.data)
        self.addCleanup(self.lock.let_go)

    def store_while_locked(self, qel):
        """Stores "Stage" while the lock is held: the dialog says that the
        save waits, and it does. Closes the dialog."""
        user = store_stage(qel)
        qel.wait_label(WAITING_NOTICE, root=user.dialog)
        user.wait_entries([BUILT_IN, "Stage", NEW])
        self.assertFalse(qel.showing("label", 'Saved preset "Stage"'))
        self.assertEqual(self.data.names(), [])
        user.click("Close")
        user.wait_closed()

    @staticmethod
    def ask_at_once(qel):
        """Closes the window twice: asked again while it waits, the program
        asks at once. Returns the question."""
        close_once(qel)
        close_once(qel)
        return qel.wait_window("alert", UNSAVED)

    def wait_exit_unasked(self, qel):
        """Waits for the program to exit by itself, and fails when it asks
        "Presets not saved yet" first."""
        def ended_or_asked():
            try:
                return not qel.program.running() or UNSAVED in qel.windows("alert")
            except Exception:  # the program went while it was looked at
                return not qel.program.running()
        display.wait_for(ended_or_asked, "the program to exit")
        self.assertFalse(qel.program.running(), "asked, though the preset was saved")
        self.assertEqual(qel.program.wait_exit(), 0)
        self.assertEqual(self.data.names(), ["Stage"])

    def quits_once_the_writes_message_is_dismissed(self, qel):
        report = qel.wait_window("alert", "Write complete")
        self.assertTrue(qel.program.running(), "quit under the write's message")
        self.assertEqual(self.data.names(), ["Stage"])
        qel.click_button("OK", root=report)
        self.assertEqual(qel.program.wait_exit(), 0)

    def test_a_save_done_within_the_first_wait_quits_without_asking(self):
        self.hold_the_lock()
        with QelApp(environment=quitting_environment(self.data)) as qel:
            self.store_while_locked(qel)
            close_once(qel)
            self.assertTrue(qel.program.running(), "quit while the preset waited")
            self.lock.let_go()
            self.wait_exit_unasked(qel)

    def test_the_lock_let_go_during_a_write_waits_for_its_message(self):
        self.hold_the_lock()
        with QelApp(environment=quitting_environment(self.data)) as qel:
            self.store_while_locked(qel)
            close_once(qel)
            qel.click_button("Write QEL")
            qel.wait_label(WRITING)
            self.lock.let_go()
            display.wait_for(lambda: self.data.names() == ["Stage"], "the preset saved",
                             program=qel.program)
            qel.wait_window("alert", "Write complete")
            self.assertEqual(qel.windows("alert"), ["Write complete"], "asked, though saved")
            self.quits_once_the_writes_message_is_dismissed(qel)

    def test_keep_waiting_leaves_a_notice_and_the_writes_message_comes_first(self):
        self.hold_the_lock()
        with QelApp(environment=quitting_environment(self.data)) as qel:
            self.store_while_locked(qel)
            qel.click_button("Write QEL")
            close_once(qel)
            # Asked once the close has waited a while (the write's message
            # may stand under the question by then).
            question = qel.wait_window("alert", UNSAVED)
            qel.wait_label(WAITING_REASON, root=question)
            qel.click_button("Keep Waiting", root=question)
            notice = qel.wait_window("alert", CLOSING)
            qel.wait_label(WAITING_REASON, root=notice)
            self.assertTrue(qel.program.running(), "quit while the save still waits")
            self.assertEqual(self.data.names(), [])

            self.lock.let_go()
            qel.wait_window_gone("alert", CLOSING)
            self.quits_once_the_writes_message_is_dismissed(qel)

    def test_dont_quit_keeps_the_program_running(self):
        self.hold_the_lock()
        with QelApp(environment=quitting_environment(self.data)) as qel:
            self.store_while_locked(qel)
            question = self.ask_at_once(qel)
            qel.click_button("Keep Waiting", root=question)
            notice = qel.wait_window("alert", CLOSING)
            qel.click_button("Don't Quit", root=notice)
            qel.wait_window_gone("alert", CLOSING)
            self.lock.let_go()
            display.wait_for(lambda: self.data.names() == ["Stage"], "the preset saved",
                             program=qel.program)
            # The saved preset shows in the list, from a program still running.
            user = PresetsUser(qel)
            user.open()
            user.wait_entries([BUILT_IN, "Stage", NEW])
            self.assertTrue(qel.program.running())

    def test_quitting_without_the_waiting_preset_is_the_users_choice(self):
        self.hold_the_lock()
        with QelApp(environment=quitting_environment(self.data)) as qel:
            self.store_while_locked(qel)
            # Dismissed, the question keeps the program running.
            self.ask_at_once(qel)
            qel.press("Escape")
            qel.wait_window_gone("alert", UNSAVED)
            self.assertTrue(qel.program.running())

            question = self.ask_at_once(qel)
            qel.click_button("Quit Without Saving", root=question)
            self.assertEqual(qel.program.wait_exit(), 0)
        self.lock.let_go()
        self.assertEqual(self.data.names(), [])

    def test_a_change_that_failed_is_tried_again_before_quitting(self):
        os.makedirs(self.data.home, exist_ok=True)
        with open(self.data.folder, "w", encoding="utf-8") as out:
            out.write("not a folder")
        with QelApp(environment=quitting_environment(self.data)) as qel:
            user = store_stage(qel)
            message = qel.wait_window("alert", "Preset not saved")
            qel.click_button("OK", root=message)
            qel.wait_window_gone("alert", "Preset not saved")
            user.click("Close")
            user.wait_closed()

            # The failed save is tried again first, fails again, and is
            # asked about at once.
            close_once(qel)
            question = qel.wait_window("alert", UNSAVED)
            qel.wait_label("The last change to the presets could not be saved. Could not write "
                           f"{self.data.folder}: Not a directory", root=question)
            os.remove(self.data.folder)
            qel.click_button("Try Again", root=question)
            self.assertEqual(qel.program.wait_exit(), 0)
            self.assertEqual(self.data.names(), ["Stage"])


if __name__ == "__main__":
    unittest.main()
