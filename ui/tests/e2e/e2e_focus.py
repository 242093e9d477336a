"""The keyboard focus as a screen reader learns of it, and clicks of the real
mouse that move it, for end-to-end tests. For /usr/bin/python3.

A focused button or entry says so in its states ("focused"), which
is_focused reads. A control that GTK builds of inner parts, such as a
drop-down, gives the focus to a part that is not on the tree; FocusTrail
hears the bus's focus events instead, which name whatever took the focus.
"""

import subprocess

import pyatspi
import qel_display as display
from gi.repository import GLib


def click_with_mouse(obj):
    """A real click of the first mouse button in the middle of the object:
    unlike its accessible action, it moves the pointer and presses, so the
    control takes the keyboard focus as it does for a user."""
    box = display.extents(obj)
    subprocess.run(["xdotool", "mousemove", "--sync", str(box.x + box.width // 2),
                    str(box.y + box.height // 2), "click", "1"], check=True)


def is_focused(obj):
    return "focused" in display.states(obj)


def wait_focused(qel, obj, what=None):
    """Waits until the bus reports the object focused."""
    display.wait_for(lambda: is_focused(obj), what or f"the focus on {obj.name!r}",
                     program=qel.program)


class Focused:
    """One object that took the focus, as the event named it: its role, its
    name and its box on the screen."""

    def __init__(self, obj):
        self.role = obj.getRoleName()
        self.name = obj.name
        box = display.extents(obj)
        self.box = (box.x, box.y, box.width, box.height)

    def within(self, obj):
        """Whether it lies inside the object's box on the screen."""
        box = display.extents(obj)
        x, y, width, height = self.box
        return (box.x <= x and x + width <= box.x + box.width
                and box.y <= y and y + height <= box.y + box.height)

    def same_as(self, other):
        return other is not None and (self.role, self.name, self.box) == (
            other.role, other.name, other.box)

    def __repr__(self):
        return f"{self.role} {self.name!r} at {self.box}"


class FocusTrail:
    """The objects that take the focus from now on, in order, heard from the
    bus's "object:state-changed:focused" events (the bus delivers them on
    this process's GLib main context, which waiting runs)."""

    EVENT = "object:state-changed:focused"

    def __init__(self, program):
        self._program = program
        self._heard = []
        self._last = None
        pyatspi.Registry.registerEventListener(self._hear, self.EVENT)

    def close(self):
        pyatspi.Registry.deregisterEventListener(self._hear, self.EVENT)

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()
        return False

    def _hear(self, event):
        if event.detail1:
            try:
                self._heard.append(Focused(event.source))
            except (GLib.Error, LookupError):
                pass  # gone again before it could be read

    def next(self, what):
        """Waits for an object other than the last one returned to take the
        focus, and returns it (GTK tells some focus changes twice)."""
        return self.until(lambda focused: not focused.same_as(self._last), what)

    def until(self, wanted, what):
        """Waits for an object for which `wanted` holds to take the focus,
        passing over the others, and returns it."""
        def taken():
            context = GLib.MainContext.default()
            while context.iteration(False):
                pass
            while self._heard:
                focused = self._heard.pop(0)
                if wanted(focused):
                    self._last = focused
                    return focused
            return None
        return display.wait_for(taken, what, program=self._program)
