"""The few raw X11 requests that display tests need and no command-line tool
offers: asking a window to close (WM_DELETE_WINDOW, as a window manager's
close button does) and telling whether the request has arrived (the user
time the client records from it), reading the least size a window asks a
window manager to keep (WM_NORMAL_HINTS) and announcing a window manager by
name (the _NET_SUPPORTING_WM_CHECK window with its _NET_WM_NAME). Through
libX11 with ctypes, so that nothing more needs installing."""

import ctypes
import ctypes.util

_xlib = ctypes.CDLL(ctypes.util.find_library("X11") or "libX11.so.6")

_Display = ctypes.c_void_p
_Window = ctypes.c_ulong
_Atom = ctypes.c_ulong

_xlib.XOpenDisplay.argtypes = [ctypes.c_char_p]
_xlib.XOpenDisplay.restype = _Display
_xlib.XCloseDisplay.argtypes = [_Display]
_xlib.XDefaultRootWindow.argtypes = [_Display]
_xlib.XDefaultRootWindow.restype = _Window
_xlib.XInternAtom.argtypes = [_Display, ctypes.c_char_p, ctypes.c_int]
_xlib.XInternAtom.restype = _Atom
_xlib.XCreateSimpleWindow.argtypes = [_Display, _Window, ctypes.c_int, ctypes.c_int,
                                      ctypes.c_uint, ctypes.c_uint, ctypes.c_uint,
                                      ctypes.c_ulong, ctypes.c_ulong]
_xlib.XCreateSimpleWindow.restype = _Window
_xlib.XDestroyWindow.argtypes = [_Display, _Window]
_xlib.XChangeProperty.argtypes = [_Display, _Window, _Atom, _Atom, ctypes.c_int, ctypes.c_int,
                                  ctypes.c_void_p, ctypes.c_int]
_xlib.XDeleteProperty.argtypes = [_Display, _Window, _Atom]
_xlib.XSendEvent.argtypes = [_Display, _Window, ctypes.c_int, ctypes.c_long, ctypes.c_void_p]
_xlib.XSendEvent.restype = ctypes.c_int
_xlib.XSync.argtypes = [_Display, ctypes.c_int]
_xlib.XGetWMNormalHints.argtypes = [_Display, _Window, ctypes.c_void_p,
                                    ctypes.POINTER(ctypes.c_long)]
_xlib.XGetWMNormalHints.restype = ctypes.c_int
_xlib.XGetWindowProperty.argtypes = [_Display, _Window, _Atom, ctypes.c_long, ctypes.c_long,
                                     ctypes.c_int, _Atom, ctypes.POINTER(_Atom),
                                     ctypes.POINTER(ctypes.c_int),
                                     ctypes.POINTER(ctypes.c_ulong),
                                     ctypes.POINTER(ctypes.c_ulong),
                                     ctypes.POINTER(ctypes.c_void_p)]
_xlib.XGetWindowProperty.restype = ctypes.c_int
_xlib.XFree.argtypes = [ctypes.c_void_p]

_CLIENT_MESSAGE = 33
_P_MIN_SIZE = 1 << 4
_XA_CARDINAL = 6
_XA_WINDOW = 33
_PROP_MODE_REPLACE = 0


class _ClientMessage(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong),
                ("send_event", ctypes.c_int), ("display", _Display),
                ("window", _Window), ("message_type", _Atom), ("format", ctypes.c_int),
                ("data", ctypes.c_long * 5)]


class _SizeHints(ctypes.Structure):
    _fields_ = [("flags", ctypes.c_long), ("x", ctypes.c_int), ("y", ctypes.c_int),
                ("width", ctypes.c_int), ("height", ctypes.c_int),
                ("min_width", ctypes.c_int), ("min_height", ctypes.c_int),
                ("max_width", ctypes.c_int), ("max_height", ctypes.c_int),
                ("width_inc", ctypes.c_int), ("height_inc", ctypes.c_int),
                ("min_aspect", ctypes.c_int * 2), ("max_aspect", ctypes.c_int * 2),
                ("base_width", ctypes.c_int), ("base_height", ctypes.c_int),
                ("win_gravity", ctypes.c_int)]


class _Event(ctypes.Union):
    _fields_ = [("xclient", _ClientMessage), ("pad", ctypes.c_long * 24)]


class _Connection:
    def __init__(self):
        self.display = _xlib.XOpenDisplay(None)
        if not self.display:
            raise RuntimeError("cannot open the X display")

    def atom(self, name):
        return _xlib.XInternAtom(self.display, name.encode(), 0)

    def close(self):
        if self.display:
            _xlib.XCloseDisplay(self.display)
            self.display = None


def send_delete_window(window_id, timestamp=0):
    """Asks the client of `window_id` to close it, as a window manager does,
    with this X server time (CurrentTime by default)."""
    connection = _Connection()
    try:
        event = _Event()
        event.xclient.type = _CLIENT_MESSAGE
        event.xclient.window = window_id
        event.xclient.message_type = connection.atom("WM_PROTOCOLS")
        event.xclient.format = 32
        event.xclient.data[0] = connection.atom("WM_DELETE_WINDOW")
        event.xclient.data[1] = timestamp
        _xlib.XSendEvent(connection.display, window_id, 0, 0, ctypes.byref(event))
        _xlib.XSync(connection.display, 0)
    finally:
        connection.close()


def user_time(window_id):
    """The window's _NET_WM_USER_TIME, the time of the last user request its
    client took in (GDK records there the time of a close request it has
    received); None when it has none."""
    connection = _Connection()
    try:
        kind = _Atom()
        format_ = ctypes.c_int()
        count = ctypes.c_ulong()
        after = ctypes.c_ulong()
        data = ctypes.c_void_p()
        status = _xlib.XGetWindowProperty(
            connection.display, window_id, connection.atom("_NET_WM_USER_TIME"), 0, 1, 0,
            _XA_CARDINAL, ctypes.byref(kind), ctypes.byref(format_), ctypes.byref(count),
            ctypes.byref(after), ctypes.byref(data))
        try:
            if status != 0 or kind.value != _XA_CARDINAL or count.value != 1:
                return None
            # A 32-bit property comes as C longs.
            return ctypes.cast(data, ctypes.POINTER(ctypes.c_long))[0] & 0xFFFFFFFF
        finally:
            if data:
                _xlib.XFree(data)
    finally:
        connection.close()


def minimum_size(window_id):
    """The least size (width, height) that the window asks a window manager
    to keep (WM_NORMAL_HINTS), or None when it names none."""
    connection = _Connection()
    try:
        hints = _SizeHints()
        supplied = ctypes.c_long()
        if not _xlib.XGetWMNormalHints(connection.display, window_id, ctypes.byref(hints),
                                       ctypes.byref(supplied)):
            return None
        if not hints.flags & _P_MIN_SIZE:
            return None
        return hints.min_width, hints.min_height
    finally:
        connection.close()


class WindowManagerAnnouncement:
    """While entered, the display says that a window manager called `name`
    runs: the root window's _NET_SUPPORTING_WM_CHECK names a window whose
    own _NET_SUPPORTING_WM_CHECK names itself and whose _NET_WM_NAME is
    `name`. Nothing manages windows; only the announcement is there."""

    def __init__(self, name):
        self.name = name
        self.connection = None
        self.window = None

    def __enter__(self):
        self.connection = _Connection()
        display = self.connection.display
        root = _xlib.XDefaultRootWindow(display)
        self.window = _xlib.XCreateSimpleWindow(display, root, 0, 0, 1, 1, 0, 0, 0)
        check = self.connection.atom("_NET_SUPPORTING_WM_CHECK")
        window_value = (ctypes.c_ulong * 1)(self.window)
        name = self.name.encode()
        _xlib.XChangeProperty(display, self.window, check, _XA_WINDOW, 32, _PROP_MODE_REPLACE,
                              window_value, 1)
        _xlib.XChangeProperty(display, self.window, self.connection.atom("_NET_WM_NAME"),
                              self.connection.atom("UTF8_STRING"), 8, _PROP_MODE_REPLACE,
                              ctypes.c_char_p(name), len(name))
        _xlib.XChangeProperty(display, root, check, _XA_WINDOW, 32, _PROP_MODE_REPLACE,
                              window_value, 1)
        _xlib.XSync(display, 0)
        return self

    def __exit__(self, *exc):
        display = self.connection.display
        root = _xlib.XDefaultRootWindow(display)
        _xlib.XDeleteProperty(display, root, self.connection.atom("_NET_SUPPORTING_WM_CHECK"))
        _xlib.XDestroyWindow(display, self.window)
        _xlib.XSync(display, 0)
        self.connection.close()
        return False
