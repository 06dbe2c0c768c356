#!/usr/bin/python3
# A stand-in accessibility registry and browser application on a bus of the
# test's own: one connection owns org.a11y.atspi.Registry and serves a small
# browser tree written out below, answering the AT-SPI calls a viewport
# search makes. Driven by lines on standard input:
#   doc PATH X Y W H   give a document new screen extents
#   drop PATH          the object goes (calls on it fail)
#   slow MS            every later call is answered MS milliseconds late
# It prints "ready" once it owns the name and "ok" after every command.
import sys
import time

import dbus
import dbus.service
from dbus.mainloop.glib import DBusGMainLoop
from gi.repository import GLib

ACC = 'org.a11y.atspi.Accessible'
COMP = 'org.a11y.atspi.Component'
PROPS = 'org.freedesktop.DBus.Properties'
FRAME, PANEL, TOOLBAR, DOC = 23, 39, 62, 95
SHOWING = 1 << 25

# path: (role, name, showing, (x, y, w, h), children)
TREE = {
    '/app': (75, 'Browser', True, (0, 0, 0, 0), ['/frame', '/other', '/twin']),
    # Another window of the same browser, elsewhere.
    '/other': (FRAME, 'Other page - Browser', True, (0, 0, 300, 200), ['/other/doc']),
    '/other/doc': (DOC, 'Other page', True, (0, 40, 300, 160), []),
    # A third window at the very place of the first, its page higher (no
    # info bar in it).
    '/twin': (FRAME, 'Camera page [2] - Browser', True, (100, 80, 1000, 700), ['/twin/doc']),
    '/twin/doc': (DOC, 'Camera page [2]', True, (100, 160, 1000, 620), []),
    '/frame': (FRAME, 'Camera page - Browser', True, (100, 80, 1000, 700),
               ['/toolbar', '/panel', '/hidden']),
    '/toolbar': (TOOLBAR, '', True, (100, 80, 1000, 56), ['/toolbar/side']),
    # A small document shown in the browser's own bar (a side panel).
    '/toolbar/side': (DOC, 'Side', True, (900, 90, 180, 40), []),
    '/panel': (PANEL, '', True, (100, 216, 1000, 564), ['/panel/doc']),
    '/panel/doc': (DOC, 'Camera page', True, (100, 216, 1000, 564), ['/panel/doc/inner']),
    # Inside the page: never walked.
    '/panel/doc/inner': (DOC, 'Frame in page', True, (100, 216, 1000, 564), []),
    # A background tab's larger document: not showing.
    '/hidden': (PANEL, '', False, (100, 136, 1000, 644), ['/hidden/doc']),
    '/hidden/doc': (DOC, 'Background tab', True, (100, 136, 1000, 644), []),
}
gone = set()
delay = [0.0]


def answer_late():
    if delay[0] > 0:
        time.sleep(delay[0])


class Node(dbus.service.Object):
    def __init__(self, bus, path, unique):
        super().__init__(bus, path)
        self.node_path = path
        self.unique = unique

    def entry(self):
        answer_late()
        if self.node_path in gone:
            raise dbus.exceptions.DBusException('gone', name='org.freedesktop.DBus.Error.UnknownObject')
        return TREE[self.node_path]

    @dbus.service.method(ACC, in_signature='', out_signature='a(so)')
    def GetChildren(self):
        return [(self.unique, dbus.ObjectPath(p)) for p in self.entry()[4]]

    @dbus.service.method(ACC, in_signature='', out_signature='u')
    def GetRole(self):
        return dbus.UInt32(self.entry()[0])

    @dbus.service.method(ACC, in_signature='', out_signature='au')
    def GetState(self):
        return [dbus.UInt32(SHOWING if self.entry()[2] else 0), dbus.UInt32(0)]

    @dbus.service.method(COMP, in_signature='u', out_signature='(iiii)')
    def GetExtents(self, coord_type):
        return dbus.Struct(tuple(dbus.Int32(v) for v in self.entry()[3]), signature='iiii')

    @dbus.service.method(PROPS, in_signature='ss', out_signature='v')
    def Get(self, iface, prop):
        if prop == 'Name':
            return dbus.String(self.entry()[1])
        raise dbus.exceptions.DBusException('no such property')


class Registry(dbus.service.Object):
    def __init__(self, bus, unique):
        super().__init__(bus, '/org/a11y/atspi/accessible/root')
        self.unique = unique

    @dbus.service.method(ACC, in_signature='', out_signature='a(so)')
    def GetChildren(self):
        answer_late()
        return [(self.unique, dbus.ObjectPath('/app'))]


def on_line(source, condition):
    line = sys.stdin.readline()
    if not line:
        loop.quit()
        return False
    words = line.split()
    if words and words[0] == 'doc' and len(words) == 6:
        role, name, showing, _, kids = TREE[words[1]]
        TREE[words[1]] = (role, name, showing, tuple(int(v) for v in words[2:6]), kids)
    elif words and words[0] == 'drop' and len(words) == 2:
        gone.add(words[1])
    elif words and words[0] == 'slow' and len(words) == 2:
        delay[0] = int(words[1]) / 1000.0
    print('ok', flush=True)
    return True


DBusGMainLoop(set_as_default=True)
bus = dbus.bus.BusConnection(sys.argv[1])
unique = bus.get_unique_name()
keep = [Registry(bus, unique)] + [Node(bus, p, unique) for p in TREE]
name = dbus.service.BusName('org.a11y.atspi.Registry', bus)
loop = GLib.MainLoop()
GLib.io_add_watch(sys.stdin, GLib.IO_IN | GLib.IO_HUP, on_line)
print('ready', flush=True)
loop.run()
