#!/usr/bin/python3
"""The display-test helpers themselves, on qel_app with the stub UI program
(QEL_APP_STUB_UI): typing and keys reach the program as real key events,
the screenshot shows the screen, and the runner gave the program the
accessibility bus."""

import os
import tempfile
import unittest

import gi

gi.require_version("GdkPixbuf", "2.0")
from gi.repository import GdkPixbuf  # noqa: E402

import qel_display as display  # noqa: E402


class HarnessTest(unittest.TestCase):
    def setUp(self):
        env = dict(os.environ, QEL_RENDERER="skia")
        self.program = display.Program([os.environ["QEL_APP_STUB_UI"]], env=env)
        self.addCleanup(self.program.stop)
        app = display.application("com.quorel.qel_app", self.program)
        self.window = display.find(app, "frame", "Quorel QEL", program=self.program)

    def label(self, prefix):
        return display.wait_for(
            lambda: next((t for t in display.texts(self.window) if t.startswith(prefix)), None),
            f"a label beginning {prefix!r}")

    def test_typed_text_and_enter_reach_the_field(self):
        field = display.find(self.window, "text", "Stub field")
        display.type_text(field, self.program.pid, "my unit 1")
        self.assertEqual(display.wait_for(lambda: display.text(field) == "my unit 1" and
                                          display.text(field), "the typed text"), "my unit 1")
        display.press("Return", self.program.pid)
        display.wait_for(lambda: "Entered: my unit 1" in display.texts(self.window),
                         "the field's activation")

    def test_keys_reach_the_field(self):
        field = display.find(self.window, "text", "Stub field")
        for key in ("Escape", "Up", "Down", "Return"):
            with self.subTest(key=key):
                # Up and Down move the focus on to the next control: focus
                # the field again each time.
                display.type_text(field, self.program.pid, "")
                display.press(key, self.program.pid)
                display.wait_for(lambda: f"Last key: {key}" in display.texts(self.window),
                                 f"the key {key}")

    def test_screenshot_shows_the_screen(self):
        with tempfile.TemporaryDirectory() as folder:
            path = os.path.join(folder, "screen.png")
            display.screenshot(path)
            picture = GdkPixbuf.Pixbuf.new_from_file(path)
            self.assertEqual((picture.get_width(), picture.get_height()), (1280, 1024))
        # The view's black background, right of the stub's controls.
        self.assertEqual(display.pixel(1000, 800), (0, 0, 0))


if __name__ == "__main__":
    unittest.main(verbosity=2)
