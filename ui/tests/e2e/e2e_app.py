"""The UI program as a user meets it, for end-to-end tests: build/qel_app
started with its real engine and UI program, found and driven through the
accessibility bus (qel_display), on the display that run_display.py started.
For /usr/bin/python3.

    with QelApp(simulate=True) as qel:
        qel.wait_label("2 connected")
        qel.click_button("Write QEL")
        alert = qel.wait_window("alert", "Write complete")

Each program gets a presets folder of its own (XDG_DATA_HOME in a temporary
folder), so no test reads or writes the user's presets.
"""

import json
import os
import shutil
import subprocess
import tempfile
import warnings

import pyatspi
import qel_display as display

APP_NAME = "com.quorel.qel_app"
TITLE = "Quorel QEL"
WRITING = "Writing\u2026"  # the toolbar's busy indicator while a write is pending

# What a sanitizer writes when it finds a fault, and what GTK writes when it
# is misused (a widget drawn before it was laid out, say).
FAULT_REPORTS = ("WARNING: ThreadSanitizer", "ERROR: AddressSanitizer",
                 "ERROR: LeakSanitizer", "runtime error:", "Gtk-CRITICAL", "Gtk-WARNING")

# pyatspi's wrappers call interface getters that this at-spi marks deprecated
# without a successor.
warnings.filterwarnings("ignore", category=DeprecationWarning, module="pyatspi")


class DataFolder:
    """XDG_DATA_HOME in a temporary folder, prepared before the program
    starts and read after it has written."""

    def __init__(self):
        self.home = tempfile.mkdtemp(prefix="qel-e2e-data-")
        self.folder = os.path.join(self.home, APP_NAME)
        self.file = os.path.join(self.folder, "presets.json")

    def environment(self):
        return {"XDG_DATA_HOME": self.home}

    def write(self, presets):
        os.makedirs(self.folder, exist_ok=True)
        with open(self.file, "w", encoding="utf-8") as out:
            json.dump({"presets": presets, "lastUpdated": "2024-05-01T14:03:07.250"}, out,
                      indent=2)

    def text(self):
        try:
            with open(self.file, encoding="utf-8") as source:
                return source.read()
        except FileNotFoundError:
            return None

    def presets(self):
        text = self.text()
        return json.loads(text)["presets"] if text else []

    def names(self):
        return [preset["name"] for preset in self.presets()]

    def preset(self, name):
        return next(preset["qel"] for preset in self.presets() if preset["name"] == name)

    def remove(self):
        shutil.rmtree(self.home, ignore_errors=True)


def chosen_entry(combo):
    """The text of the chosen entry of a drop-down already found (also one
    scrolled out of view)."""
    return combo.querySelection().getSelectedChild(0).name


class QelApp:
    """qel_app (the program named by QEL_APP) with its window showing.

    simulate: QEL_SIMULATE=1, two simulated units (SIM0001 "SIM-1001" and
        SIM0002 "SIM-1002"); the test starts once SIM-1001 is chosen with
        its settings being edited (see _settle_on_the_first_unit).
    no_units: no simulation and an empty faked device tree (umockdev's
        preload library over an empty folder), so no unit is ever found
        whatever is plugged into the machine.
    environment: more variables for the program.
    cwd: the folder to start it in (this process's by default).
    wrapper: a command that starts the program in its own place, keeping
        its process (e.g. ["prlimit", "--fsize=65536"], which execs it).
    """

    def __init__(self, simulate=True, no_units=False, environment=None, cwd=None,
                 wrapper=None):
        self._folder = tempfile.mkdtemp(prefix="qel-e2e-")
        env = dict(os.environ, XDG_DATA_HOME=os.path.join(self._folder, "data"))
        env.pop("QEL_SIMULATE", None)
        if simulate:
            env["QEL_SIMULATE"] = "1"
        command = [os.environ["QEL_APP"]]
        if no_units:
            device_tree = os.path.join(self._folder, "devices")
            os.makedirs(device_tree)
            env["UMOCKDEV_DIR"] = device_tree
            # The preload library cannot come first under AddressSanitizer.
            env["ASAN_OPTIONS"] = env.get("ASAN_OPTIONS", "") + ":verify_asan_link_order=0"
            command = ["umockdev-wrapper"] + command
        command = list(wrapper or []) + command
        env.update(environment or {})
        self.program = display.Program(command, env=env, cwd=cwd)
        try:
            self.app = display.application(APP_NAME, self.program)
            self.window = display.find(self.app, "frame", TITLE, program=self.program)
            if simulate:
                self._settle_on_the_first_unit()
        except BaseException:
            self.close()
            raise

    def _settle_on_the_first_unit(self):
        """Waits until both simulated units are listed and SIM-1001 is chosen
        with its own settings being edited, the state the tests start from.
        The engine lists a unit once it has answered, and on a loaded
        machine SIM0002 can answer first; the page then rightly chooses it
        and takes its settings. Choosing SIM-1001 and reading it back gives
        the usual start."""
        self.wait_label("2 connected")
        if self.find("push button", "Name").description == "SIM-1001":
            return
        self.choose("Unit", "QEL 1. SIM-1001")
        self.wait_name("SIM-1001")
        self.click_button("Read QEL")
        # Settings taken from the other unit differ from this one's.
        question = self.wait_window("alert", "Read QEL")
        self.click_button("Continue", root=question)
        self.wait_window_gone("alert", "Read QEL")

    def close(self):
        """Ends the program. A fault report it wrote on standard error (a
        sanitizer's, or GTK's) fails the test: the program ends by a signal,
        so the report does not show in its exit status."""
        stderr = self.program.stderr()
        self.program.stop()
        shutil.rmtree(self._folder, ignore_errors=True)
        for marker in FAULT_REPORTS:
            assert marker not in stderr, f"qel_app's standard error:\n{stderr}"

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()
        return False

    # ---- Finding ----------------------------------------------------------

    def find(self, role, name, root=None, timeout=display.DEFAULT_TIMEOUT):
        """Waits for a showing object of the program (below `root`, the main
        window by default) and returns it."""
        return display.find(root or self.window, role, name, timeout=timeout,
                            program=self.program)

    def labels(self, root=None):
        return display.texts(root or self.window)

    def showing(self, role, name, root=None):
        return bool(display.find_all(root or self.window, role, name))

    def wait_label(self, text, root=None):
        return self.find("label", text, root)

    def wait_name(self, name):
        """Waits until the unit's name (the Name button's description) is
        this one; a label inside a button is not on the accessibility bus."""
        try:
            display.wait_for(lambda: self.find("push button", "Name").description == name,
                             f"the name {name!r}", program=self.program)
        except display.Timeout as timeout:
            raise display.Timeout(f"{timeout}\nthe window showed: {self.labels()!r}") from None

    def wait_gone(self, role, name, root=None, what=None):
        display.wait_for(lambda: not self.showing(role, name, root),
                         what or f"{role} {name!r} to go", program=self.program)

    def wait_window(self, role, title):
        """A dialog (role "dialog", or "alert" for messages and questions)
        showing over the main window."""
        return display.find(self.app, role, title, program=self.program)

    def wait_window_gone(self, role, title):
        display.wait_for(lambda: not display.find_all(self.app, role, title),
                         f"the {role} {title!r} to close", program=self.program)

    def windows(self, role):
        """The names of the program's showing windows of this role."""
        return [w.name for w in display.find_all(self.app, role)]

    # ---- Acting -----------------------------------------------------------

    def click_button(self, name, root=None):
        display.click(self.find("push button", name, root))

    def choose(self, combo_name, entry):
        """Chooses an entry of a drop-down through its selection, as a screen
        reader does."""
        combo = self.find("combo box", combo_name)
        entries = self.entries(combo_name)
        assert entry in entries, f"{entry!r} is not among {entries}"
        combo.querySelection().selectChild(entries.index(entry))

    def chosen(self, combo_name):
        """The text of a drop-down's chosen entry."""
        return chosen_entry(self.find("combo box", combo_name))

    def entries(self, combo_name):
        """The texts of a drop-down's entries, in order."""
        combo = self.find("combo box", combo_name)
        menu = combo.getChildAtIndex(0)
        return [menu.getChildAtIndex(i).name for i in range(menu.childCount)]

    def type_into(self, field, text):
        """Types into a field with real key events (GTK selects the field's
        text when it takes the focus, so typing replaces it)."""
        display.type_text(field, self.program.pid, text)

    def type_more(self, text):
        """Types with real key events into the field that has the focus."""
        subprocess.run(["xdotool", "type", "--delay", "30", "--", text], check=True)

    def press(self, key):
        display.press(key, self.program.pid)

    def click_outside(self, dialog):
        """A real click of the first mouse button on the main window, beside
        the dialog (the dialog opens over the window's middle)."""
        window = self.window.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
        box = dialog.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
        x = window.x + 8
        y = window.y + window.height // 2
        assert not (box.x <= x < box.x + box.width and box.y <= y < box.y + box.height), \
            "the point beside the dialog is on it"
        subprocess.run(["xdotool", "mousemove", "--sync", str(x), str(y), "click", "1"],
                       check=True)
