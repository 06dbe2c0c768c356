#!/usr/bin/python3
"""Samples where two top-level windows are on an X display, every few
milliseconds, and prints one line per change:
  T_MS CLIENT_SHOWN CX CY CW CH BROWSER_X BROWSER_Y BW BH
T_MS is the wall clock in ms (as `date +%s%3N` gives it); positions are root coordinates of the
windows' own areas (inside any window manager frame). The client is the
window of class "LumiscopeClient", the browser the first top-level window
whose class is one of BROWSER_CLASSES.
  window_poller.py DISPLAY SECONDS BROWSER_CLASS[,CLASS...] [INTERVAL_MS]
"""
import ctypes
import ctypes.util
import sys
import time

xlib = ctypes.CDLL(ctypes.util.find_library("X11"))
Window = ctypes.c_ulong


class XClassHint(ctypes.Structure):
    _fields_ = [("res_name", ctypes.c_char_p), ("res_class", ctypes.c_char_p)]


class XWindowAttributes(ctypes.Structure):
    _fields_ = [("x", ctypes.c_int), ("y", ctypes.c_int), ("width", ctypes.c_int),
                ("height", ctypes.c_int), ("border_width", ctypes.c_int),
                ("depth", ctypes.c_int), ("visual", ctypes.c_void_p), ("root", Window),
                ("c_class", ctypes.c_int), ("bit_gravity", ctypes.c_int),
                ("win_gravity", ctypes.c_int), ("backing_store", ctypes.c_int),
                ("backing_planes", ctypes.c_ulong), ("backing_pixel", ctypes.c_ulong),
                ("save_under", ctypes.c_int), ("colormap", ctypes.c_ulong),
                ("map_installed", ctypes.c_int), ("map_state", ctypes.c_int),
                ("all_event_masks", ctypes.c_long), ("your_event_mask", ctypes.c_long),
                ("do_not_propagate_mask", ctypes.c_long), ("override_redirect", ctypes.c_int),
                ("screen", ctypes.c_void_p)]


ERROR_HANDLER = ctypes.CFUNCTYPE(ctypes.c_int, ctypes.c_void_p, ctypes.c_void_p)
ignore = ERROR_HANDLER(lambda d, e: 0)
xlib.XSetErrorHandler(ignore)
xlib.XOpenDisplay.restype = ctypes.c_void_p
xlib.XDefaultRootWindow.restype = Window
xlib.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
xlib.XQueryTree.argtypes = [ctypes.c_void_p, Window, ctypes.POINTER(Window),
                            ctypes.POINTER(Window), ctypes.POINTER(ctypes.POINTER(Window)),
                            ctypes.POINTER(ctypes.c_uint)]
xlib.XGetClassHint.argtypes = [ctypes.c_void_p, Window, ctypes.POINTER(XClassHint)]
xlib.XGetWindowAttributes.argtypes = [ctypes.c_void_p, Window,
                                      ctypes.POINTER(XWindowAttributes)]
xlib.XTranslateCoordinates.argtypes = [ctypes.c_void_p, Window, Window, ctypes.c_int,
                                       ctypes.c_int, ctypes.POINTER(ctypes.c_int),
                                       ctypes.POINTER(ctypes.c_int), ctypes.POINTER(Window)]
xlib.XFree.argtypes = [ctypes.c_void_p]


def children(d, w):
    root, parent = Window(), Window()
    kids = ctypes.POINTER(Window)()
    n = ctypes.c_uint()
    if not xlib.XQueryTree(d, w, ctypes.byref(root), ctypes.byref(parent), ctypes.byref(kids),
                           ctypes.byref(n)):
        return []
    out = [kids[i] for i in range(n.value)]
    if kids:
        xlib.XFree(kids)
    return out


def wm_class(d, w):
    hint = XClassHint()
    if not xlib.XGetClassHint(d, w, ctypes.byref(hint)):
        return ""
    cls = hint.res_class.decode("latin-1") if hint.res_class else ""
    return cls


def find(d, root, classes, depth=0):
    # Client windows sit at most two levels below the root (a frame);
    # browsers keep small unmapped windows of their class beside them.
    for w in children(d, root):
        if wm_class(d, w) in classes:
            p = place(d, root, w)
            if p and p[0] and p[3] > 100:
                return w
        if depth < 2:
            found = find(d, w, classes, depth + 1)
            if found:
                return found
    return 0


def place(d, root, w):
    a = XWindowAttributes()
    if not w or not xlib.XGetWindowAttributes(d, w, ctypes.byref(a)):
        return None
    x, y = ctypes.c_int(), ctypes.c_int()
    child = Window()
    xlib.XTranslateCoordinates(d, w, root, 0, 0, ctypes.byref(x), ctypes.byref(y),
                               ctypes.byref(child))
    return (1 if a.map_state == 2 else 0, x.value, y.value, a.width, a.height)


def main():
    display, seconds, classes = sys.argv[1], float(sys.argv[2]), sys.argv[3].split(",")
    interval = float(sys.argv[4]) / 1000.0 if len(sys.argv) > 4 else 0.002
    d = xlib.XOpenDisplay(display.encode())
    if not d:
        sys.exit("cannot open display " + display)
    root = xlib.XDefaultRootWindow(d)
    start = time.monotonic()
    client = browser = 0
    last = None
    while time.monotonic() - start < seconds:
        if not client:
            client = find(d, root, ["LumiscopeClient"])
        if not browser:
            browser = find(d, root, classes)
        c = place(d, root, client) or (0, 0, 0, 0, 0)
        b = place(d, root, browser) or (0, 0, 0, 0, 0)
        now = (c, b[1:])
        if now != last:
            last = now
            t = int(time.time() * 1000)
            print(t, *c, *b[1:], flush=True)
        time.sleep(interval)


main()
