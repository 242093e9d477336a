#!/usr/bin/python3
"""Closing the window while a stored preset waits for the presets file:
build/qel_app with two simulated units, another process holding the file's
lock, and the window asked to close once, as a window manager's close button
does (each request confirmed as received, never sent twice). The close waits
for the preset to reach the file, and then for what the user started
meanwhile: a write is confirmed and its message dismissed before the window
goes, and no question is asked once the preset is saved.
"""

import unittest

import qel_display as display
from e2e_app import TITLE, WRITING, DataFolder, QelApp
from e2e_presets_test import UNSAVED, LockElsewhere, PresetsUser, quitting_environment

CLOSING = "Closing once the presets are saved\u2026"


class ClosingTest(unittest.TestCase):
    def setUp(self):
        self.data = DataFolder()
        self.addCleanup(self.data.remove)
        self.lock = LockElsewhere(self.data)
        self.addCleanup(self.lock.let_go)

    def store_while_locked(self, qel):
        """Stores "Stage" while the lock is held, and closes the dialog."""
        qel.wait_name("SIM-1001")
        user = PresetsUser(qel)
        user.open()
        user.choose("New Preset")
        qel.type_into(user.field(), "Stage")
        user.click("Store")
        user.wait_entries(["factory_defaults", "Stage", "New Preset"])
        user.click("Close")
        user.wait_closed()
        self.assertEqual(self.data.names(), [])

    @staticmethod
    def close_once(qel):
        display.close_window_once(display.x_window(qel.program.pid, TITLE))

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

    def test_a_save_done_within_the_first_wait_quits_without_asking(self):
        with QelApp(environment=quitting_environment(self.data)) as qel:
            self.store_while_locked(qel)
            self.close_once(qel)
            self.assertTrue(qel.program.running(), "quit while the preset waited")
            self.lock.let_go()
            self.wait_exit_unasked(qel)

    def test_the_lock_let_go_during_a_write_waits_for_its_message(self):
        with QelApp(environment=quitting_environment(self.data)) as qel:
            self.store_while_locked(qel)
            self.close_once(qel)
            qel.click_button("Write QEL")
            qel.wait_label(WRITING)
            self.lock.let_go()
            display.wait_for(lambda: self.data.names() == ["Stage"], "the preset saved",
                             program=qel.program)
            report = qel.wait_window("alert", "Write complete")
            self.assertTrue(qel.program.running(), "quit under the write's message")
            self.assertEqual(qel.windows("alert"), ["Write complete"])
            qel.click_button("OK", root=report)
            self.assertEqual(qel.program.wait_exit(), 0)

    def test_keep_waiting_leaves_a_notice_and_the_writes_message_comes_first(self):
        with QelApp(environment=quitting_environment(self.data)) as qel:
            self.store_while_locked(qel)
            qel.click_button("Write QEL")
            self.close_once(qel)
            # Asked once the close has waited a while (the write's message
            # may stand under the question by then).
            question = qel.wait_window("alert", UNSAVED)
            qel.click_button("Keep Waiting", root=question)
            notice = qel.wait_window("alert", CLOSING)
            qel.wait_label("Another program is using the presets file (it holds "
                           "presets.json.lock), so the last change to the presets waits to be "
                           "saved.", root=notice)
            self.lock.let_go()
            qel.wait_window_gone("alert", CLOSING)
            report = qel.wait_window("alert", "Write complete")
            self.assertTrue(qel.program.running(), "quit under the write's message")
            self.assertEqual(self.data.names(), ["Stage"])
            qel.click_button("OK", root=report)
            self.assertEqual(qel.program.wait_exit(), 0)

    def test_dont_quit_keeps_the_program_running(self):
        with QelApp(environment=quitting_environment(self.data)) as qel:
            self.store_while_locked(qel)
            self.close_once(qel)
            self.close_once(qel)  # asked again while waiting: the question now
            question = qel.wait_window("alert", UNSAVED)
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
            user.wait_entries(["factory_defaults", "Stage", "New Preset"])
            self.assertTrue(qel.program.running())


if __name__ == "__main__":
    unittest.main()
