#!/usr/bin/python3
"""qel_app as a whole process, seen as a user sees it: through the
accessibility bus, the X server and its exit status. Runs under
tests/display/run_display.py (a display of its own, no window manager).

The programs come from test bundles (copies of qel_app beside their own lib/
folders) named by the environment: QEL_APP_NO_UI (no UI program),
QEL_APP_NO_ENTRY (a library without the entry point in its place) and
QEL_APP_STUB_UI (the stub UI program of embed/tests, driven by QEL_STUB_UI).
"""

import os
import signal
import unittest

import qel_display as display

APP_NAME = "com.quorel.qel_app"
TITLE = "Quorel QEL"


def program(bundle_variable, *arguments, **environment):
    env = dict(os.environ, QEL_SIMULATE="1")
    env.update(environment)
    return display.Program([os.environ[bundle_variable], *arguments], env=env)


def shown_window(proc):
    """The program's application and its showing main window."""
    app = display.application(APP_NAME, proc)
    return app, display.find(app, "frame", TITLE, program=proc)


def close_and_wait(proc):
    display.close_window(display.x_window(proc.pid), lambda: not proc.running())
    return proc.wait_exit()


class ProgramTestCase(unittest.TestCase):
    def assertEndedWell(self, proc, status):
        self.assertEqual(status, 0, f"{proc.name} ended with status {status}; standard error:\n"
                                    f"{proc.stderr()}")


class ErrorPageTest(ProgramTestCase):
    """Without a usable UI program the window still shows, with a page that
    says what went wrong, and standard error says it too."""

    def test_missing_ui_program(self):
        with program("QEL_APP_NO_UI") as proc:
            app, window = shown_window(proc)
            expected = os.path.join(os.path.dirname(os.environ["QEL_APP_NO_UI"]), "lib",
                                    "libqel_ui.so")
            labels = display.texts(window)
            self.assertIn("The program could not start", labels)
            self.assertTrue(any(label.startswith("The UI program could not be loaded: ")
                                for label in labels), labels)
            self.assertIn(f"Looked for {expected}.", labels)
            self.assertIn("Start-up error: The UI program could not be loaded: ", proc.stderr())
            self.assertIn(f"  Looked for {expected}.\n", proc.stderr())
            self.assertTrue(proc.running())

    def test_library_without_entry_point(self):
        with program("QEL_APP_NO_ENTRY") as proc:
            app, window = shown_window(proc)
            self.assertTrue(any(label.startswith("The UI program has no entry point qel_ui_main")
                                for label in display.texts(window)), display.texts(window))
            self.assertIn("Start-up error: The UI program has no entry point qel_ui_main",
                          proc.stderr())


class WindowTest(ProgramTestCase):
    def test_window_is_shown_only_after_the_first_frame(self):
        # The stub holds its root back until SIGUSR1: until then there is no
        # first frame, so no window may be on screen.
        with program("QEL_APP_STUB_UI", QEL_STUB_UI="wait") as proc:
            display.wait_for(lambda: "stub-ui: started" in proc.stdout(),
                             "the UI program's start", program=proc)
            app = display.application(APP_NAME, proc)
            self.assertEqual(display.find_all(app, "frame"), [])
            self.assertEqual(display.x_windows(proc.pid), [])
            os.kill(proc.pid, signal.SIGUSR1)
            app, window = shown_window(proc)
            self.assertIn("Stub UI root", display.texts(window))

    def test_ui_program_receives_the_arguments_without_the_program_name(self):
        cases = [((), "Arguments: none"),
                 (("--unit", "two words"), "Arguments: [--unit] [two words]")]
        for arguments, expected in cases:
            with self.subTest(arguments=arguments), program("QEL_APP_STUB_UI", *arguments) as proc:
                app, window = shown_window(proc)
                self.assertIn(expected, display.texts(window))

    def test_plain_title_bar_unless_gnome_shell_runs(self):
        # The window manager's name decides: none, or another one, gives a
        # plain title (the window manager's own decorations), GNOME Shell a
        # header bar with its close button.
        cases = [(None, False), ("Openbox", False), ("GNOME Shell", True)]
        for manager, header_bar in cases:
            with self.subTest(window_manager=manager):
                with WindowManager(manager), program("QEL_APP_STUB_UI") as proc:
                    app, window = shown_window(proc)
                    # The header bar's children reach the accessibility bus
                    # a little after the window on a loaded machine.
                    wanted = 1 if header_bar else 0
                    display.wait_for(
                        lambda: len(display.find_all(window, "push button", "Close")) == wanted,
                        f"{wanted} close button(s)", program=proc)

    def test_header_bar_close_button_ends_the_program(self):
        with WindowManager("GNOME Shell"), program("QEL_APP_STUB_UI") as proc:
            app, window = shown_window(proc)
            display.click(display.find(window, "push button", "Close"))
            self.assertEndedWell(proc, proc.wait_exit())

    def test_closing_the_window_ends_the_program_with_status_0(self):
        with program("QEL_APP_NO_UI") as proc:
            shown_window(proc)
            self.assertEndedWell(proc, close_and_wait(proc))

    def test_two_starts_give_two_windows(self):
        with program("QEL_APP_NO_UI") as first, program("QEL_APP_NO_UI") as second:
            shown_window(first)
            shown_window(second)
            self.assertTrue(first.running() and second.running())
            self.assertEndedWell(first, close_and_wait(first))
            self.assertTrue(second.running())
            self.assertEndedWell(second, close_and_wait(second))

    def test_renderer_follows_qel_renderer(self):
        # Whether the process made an OpenGL context at all, not only what
        # the view says about itself; without the GPU renderer, not even
        # the OpenGL driver is loaded.
        for setting, gl in (("impeller", True), ("skia", False)):
            with self.subTest(QEL_RENDERER=setting):
                with program("QEL_APP_STUB_UI", QEL_RENDERER=setting) as proc:
                    shown_window(proc)
                    self.assertEqual(display.has_gl_context(proc.pid), gl)
                    self.assertEqual(display.has_opengl_driver(proc.pid), gl)


class WindowManager:
    """Announces a window manager by name for the block (none for None)."""

    def __init__(self, name):
        self.announcement = display.announce_window_manager(name) if name else None

    def __enter__(self):
        if self.announcement:
            self.announcement.__enter__()
        return self

    def __exit__(self, *exc):
        if self.announcement:
            self.announcement.__exit__(*exc)
        return False


if __name__ == "__main__":
    unittest.main(verbosity=2)
