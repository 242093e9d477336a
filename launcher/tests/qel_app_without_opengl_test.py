#!/usr/bin/python3
"""qel_app on a display without OpenGL (Xvfb -extension GLX): with the GPU
renderer asked for, making the OpenGL context fails, and the program draws
with cairo instead, says so in one line on standard error, and still shows
its window. The bundle variables are those of qel_app_window_test.py."""

import os
import unittest

import qel_display as display


class WithoutOpenGlTest(unittest.TestCase):
    def test_falls_back_to_cairo(self):
        env = dict(os.environ, QEL_SIMULATE="1", QEL_RENDERER="impeller")
        with display.Program([os.environ["QEL_APP_STUB_UI"]], env=env) as proc:
            app = display.application("com.quorel.qel_app", proc)
            window = display.find(app, "frame", "Quorel QEL", program=proc)
            self.assertIn("Stub UI root", display.texts(window))
            lines = [line for line in proc.stderr().splitlines() if line.startswith("qel_embed:")]
            self.assertEqual(len(lines), 1, proc.stderr())
            self.assertRegex(lines[0], r"^qel_embed: OpenGL is not available \(.+\); "
                                       r"drawing with cairo instead$")
            self.assertFalse(display.has_gl_context(proc.pid))


if __name__ == "__main__":
    unittest.main(verbosity=2)
