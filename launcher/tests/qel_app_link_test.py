#!/usr/bin/python3
"""qel_app's dynamic section: the engine library is its first needed library
(after a sanitizer's run time, which must come first in those builds),
before the embedding layer and GTK, and the run path is $ORIGIN/lib."""

import re
import subprocess
import sys
import unittest

SANITIZER_RUNTIMES = re.compile(r"^lib(asan|tsan|ubsan|lsan)\.so")


def dynamic_section(path):
    output = subprocess.run(["readelf", "-d", path], capture_output=True, text=True,
                            check=True).stdout
    needed = re.findall(r"\(NEEDED\)\s+Shared library: \[(.+)\]", output)
    run_paths = re.findall(r"\((?:RUNPATH|RPATH)\)\s+Library r(?:un)?path: \[(.+)\]", output)
    return needed, run_paths


class LinkTest(unittest.TestCase):
    def setUp(self):
        self.needed, self.run_paths = dynamic_section(PROGRAM)
        self.libraries = [n for n in self.needed if not SANITIZER_RUNTIMES.match(n)]

    def test_engine_library_is_needed_first(self):
        self.assertEqual(self.libraries[0], "libqel_engine.so", self.needed)

    def test_embedding_layer_comes_before_gtk(self):
        self.assertIn("libqel_embed.so", self.libraries)
        self.assertLess(self.libraries.index("libqel_embed.so"),
                        self.libraries.index("libgtk-3.so.0"))

    def test_run_path_is_lib_next_to_the_executable(self):
        self.assertEqual(self.run_paths, ["$ORIGIN/lib"])


if __name__ == "__main__":
    PROGRAM = sys.argv.pop(1)
    unittest.main()
