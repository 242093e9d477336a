"""Helpers for display tests: drive a program as a user would, through the
accessibility bus, real key events and the X server, on the display that
run_display.py started. For /usr/bin/python3 (it has gi and pyatspi).

Every wait has a deadline and checks a condition; none is a fixed sleep.
"""

import os
import random
import signal
import subprocess
import tempfile
import time
import warnings

import gi

gi.require_version("Atspi", "2.0")
gi.require_version("Gdk", "3.0")
import pyatspi  # noqa: E402
from gi.repository import Atspi, Gdk, GLib  # noqa: E402

import x11  # noqa: E402

DEFAULT_TIMEOUT = 20.0
POLL_INTERVAL = 0.05


class Timeout(AssertionError):
    """A condition did not come true before its deadline."""


# ---- Waiting --------------------------------------------------------------

def wait_for(condition, what, timeout=DEFAULT_TIMEOUT, program=None):
    """Calls `condition` until it returns a true value, which is returned.
    Objects that vanish while being looked at (an accessibility call failing)
    count as "not yet". Raises Timeout, naming `what`, at the deadline, or at
    once when `program` (a Program) ended in the meantime."""
    deadline = time.monotonic() + timeout
    while True:
        try:
            value = condition()
        except (GLib.Error, LookupError):
            value = None
        if value:
            return value
        if program is not None and not program.running():
            raise Timeout(f"{program.name} ended while waiting for {what}: "
                          f"{program.describe_end()}")
        if time.monotonic() >= deadline:
            raise Timeout(f"waited {timeout:g} s for {what}"
                          + (f"; {program.name}'s standard error:\n{program.stderr()}"
                             if program is not None else ""))
        time.sleep(POLL_INTERVAL)


# ---- Programs -------------------------------------------------------------

class Program:
    """A program started for a test, its standard output and error kept in
    files that the test can read while it runs."""

    def __init__(self, argv, env=None, cwd=None):
        self.argv = list(argv)
        self._out = tempfile.TemporaryFile()
        self._err = tempfile.TemporaryFile()
        self.process = subprocess.Popen(self.argv, env=env, cwd=cwd, stdin=subprocess.DEVNULL,
                                        stdout=self._out, stderr=self._err)
        self.pid = self.process.pid
        self.name = os.path.basename(self.argv[0])

    def stdout(self):
        return self._read(self._out)

    def stderr(self):
        return self._read(self._err)

    @staticmethod
    def _read(file):
        file.seek(0)
        return file.read().decode(errors="replace")

    def running(self):
        return self.process.poll() is None

    def describe_end(self):
        """How the program ended, and its standard error."""
        return f"exit status {self.process.returncode}; standard error:\n{self.stderr()}"

    def wait_exit(self, timeout=DEFAULT_TIMEOUT):
        """Waits for the program to end and returns its exit status."""
        wait_for(lambda: not self.running(), f"{self.name} to exit", timeout)
        return self.process.returncode

    def stop(self):
        if self.running():
            self.process.send_signal(signal.SIGTERM)
            try:
                self.process.wait(5)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()
        self._out.close()
        self._err.close()

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.stop()
        return False


def thread_names(pid):
    names = []
    for task in os.listdir(f"/proc/{pid}/task"):
        try:
            with open(f"/proc/{pid}/task/{task}/comm") as comm:
                names.append(comm.read().strip())
        except OSError:
            pass
    return names


def has_opengl_driver(pid):
    """Whether the process has loaded an OpenGL driver (GLX's Mesa part),
    which GDK does when it opens the display unless told that OpenGL is not
    wanted."""
    with open(f"/proc/{pid}/maps") as maps:
        return any("libGLX_mesa" in line for line in maps)


def has_gl_context(pid):
    """Whether the process has made an OpenGL context. Under Xvfb, Mesa's
    software rasterizer (llvmpipe) is the driver, and it starts its
    rasterizer threads "llvmpipe-N" when a context is made, never before."""
    return any(name.startswith("llvmpipe") for name in thread_names(pid))


# ---- Finding things on the accessibility bus ------------------------------

def applications(name, pid=None):
    """The running applications called `name` (and with that pid, if given)."""
    desktop = pyatspi.Registry.getDesktop(0)
    found = []
    for index in range(desktop.childCount):
        app = desktop.getChildAtIndex(index)
        if app is None or app.name != name:
            continue
        if pid is not None and app.get_process_id() != pid:
            continue
        found.append(app)
    return found


def application(name, program=None, timeout=DEFAULT_TIMEOUT):
    """Waits for the application `name` (of `program`, a Program, if given)
    and returns it."""
    pid = program.pid if program is not None else None
    return wait_for(lambda: (applications(name, pid) or [None])[0],
                    f"application {name!r}" + (f" (pid {pid})" if pid else ""), timeout, program)


def is_showing(obj):
    return obj.getState().contains(pyatspi.STATE_SHOWING)


def states(obj):
    """The names of the object's states ("showing", "sensitive", ...)."""
    return {pyatspi.stateToString(state) for state in obj.getState().getStates()}


def find_all(root, role, name=None, showing=True):
    """Objects below `root` (and root itself) with the role name `role`
    ("push button", "label", "frame", ...) and, if given, the name `name`
    (a text, or a function of the name). With `showing`, only objects in
    the SHOWING state, searched only below showing objects."""
    found = []
    pending = [root]
    while pending:
        obj = pending.pop()
        if obj is None:
            continue
        if showing and not is_showing(obj) and obj.getRole() != pyatspi.ROLE_APPLICATION:
            continue
        if obj.getRoleName() == role and _name_matches(obj.name, name):
            found.append(obj)
        pending.extend(reversed([obj.getChildAtIndex(i) for i in range(obj.childCount)]))
    return found


def _name_matches(actual, wanted):
    if wanted is None:
        return True
    if callable(wanted):
        return wanted(actual)
    return actual == wanted


def find(root, role, name=None, timeout=DEFAULT_TIMEOUT, showing=True, program=None):
    """Waits for an object as find_all describes it and returns the first;
    fails at once when `program` ends in the meantime."""
    label = f"{role} {name!r}" if isinstance(name, str) else role
    return wait_for(lambda: (find_all(root, role, name, showing) or [None])[0],
                    f"a {'showing ' if showing else ''}{label}", timeout, program)


def texts(root, role="label"):
    """The names of every showing object of `role` below `root`."""
    return [obj.name for obj in find_all(root, role)]


# ---- Reading --------------------------------------------------------------

def text(obj):
    """The object's text: its text contents where it has some, else its name."""
    try:
        content = obj.queryText()
        return content.getText(0, content.characterCount)
    except NotImplementedError:
        return obj.name


def description(obj):
    return obj.description


def extents(obj):
    """The object's box on the screen (x, y, width, height)."""
    return obj.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)


# ---- Acting ---------------------------------------------------------------

def click(obj):
    """Runs the object's click-like action ("click", "press", "toggle",
    "activate"), as assistive technology would."""
    with warnings.catch_warnings():
        # This at-spi marks get_action_name deprecated but has no successor.
        warnings.simplefilter("ignore", DeprecationWarning)
        names = [Atspi.Action.get_action_name(obj, i)
                 for i in range(Atspi.Action.get_n_actions(obj))]
    for wanted in ("click", "press", "toggle", "activate"):
        if wanted in names:
            Atspi.Action.do_action(obj, names.index(wanted))
            return
    raise AssertionError(f"{obj.getRoleName()} {obj.name!r} has no click action: {names}")


def wheel(obj, button):
    """One notch of the real mouse wheel (X buttons 4 up, 5 down) with the
    pointer in the middle of the object. The motion and the click go in
    order on one connection."""
    box = extents(obj)
    subprocess.run(["xdotool", "mousemove", str(box.x + box.width // 2),
                    str(box.y + box.height // 2), "click", str(button)], check=True)


def x_window(pid, title=None, timeout=DEFAULT_TIMEOUT):
    """The X window id of a mapped window of process `pid` (with this exact
    title, if given)."""
    def search():
        command = ["xdotool", "search", "--onlyvisible", "--pid", str(pid)]
        if title is not None:
            command += ["--name", f"^{title}$"]
        result = subprocess.run(command, capture_output=True, text=True)
        ids = result.stdout.split()
        return int(ids[0]) if ids else None
    return wait_for(search, f"a mapped X window of pid {pid}", timeout)


def x_windows(pid):
    """The ids of the mapped X windows of process `pid` (none is an empty list)."""
    result = subprocess.run(["xdotool", "search", "--onlyvisible", "--pid", str(pid)],
                            capture_output=True, text=True)
    return [int(i) for i in result.stdout.split()]


def focus_window(window_id):
    subprocess.run(["xdotool", "windowfocus", "--sync", str(window_id)], check=True)


def type_text(obj, pid, value, timeout=DEFAULT_TIMEOUT):
    """Types `value` into the field `obj` with real key events: focuses the
    program's window and the field first (GTK then selects the field's
    whole text, so typing replaces it)."""
    focus_window(x_window(pid))
    obj.queryComponent().grabFocus()
    wait_for(lambda: obj.getState().contains(pyatspi.STATE_FOCUSED),
             f"focus on {obj.getRoleName()} {obj.name!r}", timeout)
    subprocess.run(["xdotool", "type", "--delay", "30", "--", value], check=True)


def press(key, pid=None):
    """Presses a key ("Return", "Escape", "Up", "Down", ...) with a real key
    event, in the window of `pid` if given."""
    if pid is not None:
        focus_window(x_window(pid))
    subprocess.run(["xdotool", "key", "--clearmodifiers", key], check=True)


def close_window(window_id, gone, timeout=DEFAULT_TIMEOUT):
    """Asks the window to close, as a window manager's close button does,
    until `gone()` is true: without a window manager GTK now and then drops
    a request that arrives right after another client left the display."""
    deadline = time.monotonic() + timeout
    while True:
        x11.send_delete_window(window_id)
        try:
            return wait_for(gone, "the window to close", min(1.0, deadline - time.monotonic()))
        except Timeout:
            if time.monotonic() >= deadline:
                raise


def close_window_once(window_id, timeout=DEFAULT_TIMEOUT):
    """Asks the window to close once, as a window manager's close button
    does, and returns once its client has received the request: the
    request's time, unique to it, then stands as the window's user time. A
    request that did not arrive is sent again; one that did is never sent
    twice, so that what the client does with one close can be tested."""
    deadline = time.monotonic() + timeout
    while True:
        stamp = random.randrange(1, 1 << 31)
        x11.send_delete_window(window_id, stamp)
        try:
            return wait_for(lambda: x11.user_time(window_id) == stamp,
                            "the close request to arrive",
                            min(1.0, deadline - time.monotonic()))
        except Timeout:
            if time.monotonic() >= deadline:
                raise


announce_window_manager = x11.WindowManagerAnnouncement
minimum_size = x11.minimum_size


# ---- Looking --------------------------------------------------------------

def screenshot(path):
    """Saves the whole screen as a PNG file."""
    Gdk.init([])
    root = Gdk.get_default_root_window()
    pixbuf = Gdk.pixbuf_get_from_window(root, 0, 0, root.get_width(), root.get_height())
    pixbuf.savev(path, "png", [], [])


def pixel(x, y):
    """The screen's colour at (x, y) as (red, green, blue), 0 to 255."""
    Gdk.init([])
    pixbuf = Gdk.pixbuf_get_from_window(Gdk.get_default_root_window(), x, y, 1, 1)
    return tuple(pixbuf.get_pixels()[:3])
