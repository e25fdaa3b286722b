# SPDX-License-Identifier: GPL-3.0-or-later
"""A StatusNotifierItem host of the bench's own on a private session bus, in the standard library alone: it owns
org.kde.StatusNotifierWatcher, so Qt shows the app's tray icon as an item on that bus, and it notes when each of the
item's change signals arrived, to read the item's tooltip at that moment. It owns org.freedesktop.Notifications too,
as a desktop's server: without one Qt shows a tray message in the item's tooltip, in place of the status."""

import os
import socket
import struct
import threading
import time

WATCHER = "org.kde.StatusNotifierWatcher"
NOTIFICATIONS = "org.freedesktop.Notifications"
ITEM = "org.kde.StatusNotifierItem"
PROPERTIES = "org.freedesktop.DBus.Properties"
METHOD_CALL, METHOD_RETURN, ERROR, SIGNAL = 1, 2, 3, 4
NO_REPLY_EXPECTED = 1
PATH, INTERFACE, MEMBER, ERROR_NAME, REPLY_SERIAL, DESTINATION, SENDER, SIGNATURE = range(1, 9)
FIELD_TYPES = {PATH: "o", INTERFACE: "s", MEMBER: "s", ERROR_NAME: "s", REPLY_SERIAL: "u", DESTINATION: "s",
               SENDER: "s", SIGNATURE: "g", 9: "u"}
FIXED = {"y": ("B", 1), "b": ("I", 4), "n": ("h", 2), "q": ("H", 2), "i": ("i", 4), "u": ("I", 4), "x": ("q", 8),
         "t": ("Q", 8), "d": ("d", 8), "h": ("I", 4)}

INTROSPECTION = """<node><interface name="org.kde.StatusNotifierWatcher">
<method name="RegisterStatusNotifierItem"><arg name="service" type="s" direction="in"/></method>
<method name="RegisterStatusNotifierHost"><arg name="service" type="s" direction="in"/></method>
<property name="RegisteredStatusNotifierItems" type="as" access="read"/>
<property name="IsStatusNotifierHostRegistered" type="b" access="read"/>
<property name="ProtocolVersion" type="i" access="read"/>
<signal name="StatusNotifierItemRegistered"><arg type="s"/></signal>
<signal name="StatusNotifierItemUnregistered"><arg type="s"/></signal>
<signal name="StatusNotifierHostRegistered"/>
</interface></node>"""


def split_signature(sig):
    """The complete types of a signature, in order."""
    types, i = [], 0
    while i < len(sig):
        j = end_of_type(sig, i)
        types.append(sig[i:j])
        i = j
    return types


def end_of_type(sig, i):
    if sig[i] == "a":
        return end_of_type(sig, i + 1)
    if sig[i] in "({":
        close = ")" if sig[i] == "(" else "}"
        j = i + 1
        while sig[j] != close:
            j = end_of_type(sig, j)
        return j + 1
    return i + 1


def alignment(t):
    if t[0] in FIXED:
        return FIXED[t[0]][1]
    return {"s": 4, "o": 4, "g": 1, "a": 4, "(": 8, "{": 8, "v": 1}[t[0]]


class Writer:
    def __init__(self):
        self.data = bytearray()

    def pad(self, n):
        self.data += b"\0" * (-len(self.data) % n)

    def put(self, t, value):
        self.pad(alignment(t))
        c = t[0]
        if c in FIXED:
            self.data += struct.pack("<" + FIXED[c][0], value)
        elif c in "so":
            raw = value.encode()
            self.data += struct.pack("<I", len(raw)) + raw + b"\0"
        elif c == "g":
            raw = value.encode()
            self.data += bytes([len(raw)]) + raw + b"\0"
        elif c == "v":
            inner, inner_value = value
            self.put("g", inner)
            self.put(inner, inner_value)
        elif c == "a":
            element = t[1:]
            at = len(self.data)
            self.data += b"\0\0\0\0"
            self.pad(alignment(element))
            begin = len(self.data)
            items = value.items() if element[0] == "{" else value
            for item in items:
                self.put(element, item)
            struct.pack_into("<I", self.data, at, len(self.data) - begin)
        else:
            for member, v in zip(split_signature(t[1:-1]), value):
                self.put(member, v)


class Reader:
    def __init__(self, data, offset=0):
        self.data, self.at = data, offset

    def pad(self, n):
        self.at += -self.at % n

    def get(self, t):
        self.pad(alignment(t))
        c = t[0]
        if c in FIXED:
            code, size = FIXED[c]
            (value,) = struct.unpack_from("<" + code, self.data, self.at)
            self.at += size
            return value
        if c in "so":
            (n,) = struct.unpack_from("<I", self.data, self.at)
            value = self.data[self.at + 4:self.at + 4 + n].decode(errors="replace")
            self.at += 4 + n + 1
            return value
        if c == "g":
            n = self.data[self.at]
            value = self.data[self.at + 1:self.at + 1 + n].decode()
            self.at += 1 + n + 1
            return value
        if c == "v":
            inner = self.get("g")
            return inner, self.get(inner)
        if c == "a":
            (n,) = struct.unpack_from("<I", self.data, self.at)
            self.at += 4
            element = t[1:]
            self.pad(alignment(element))
            end = self.at + n
            if element == "y":
                self.at = end
                return bytes(self.data[end - n:end])
            items = []
            while self.at < end:
                items.append(self.get(element))
            return dict(items) if element[0] == "{" else items
        return tuple(self.get(member) for member in split_signature(t[1:-1]))


class Connection:
    """One connection to a bus at a unix:path= address; messages are read on a thread of its own."""

    def __init__(self, address):
        path = dict(p.split("=", 1) for p in address.split(":", 1)[1].split(","))["path"]
        self.sock = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        self.sock.connect(path)
        self.sock.sendall(b"\0AUTH EXTERNAL " + str(os.getuid()).encode().hex().encode() + b"\r\n")
        answer = b""
        while not answer.endswith(b"\r\n"):
            chunk = self.sock.recv(256)
            if not chunk:
                raise OSError("the bus closed the connection during authentication")
            answer += chunk
        if not answer.startswith(b"OK "):
            raise OSError(f"the bus refused authentication: {answer!r}")
        self.sock.sendall(b"BEGIN\r\n")
        self.serial = 0
        self.lock = threading.Lock()
        self.replies = {}
        self.changed = threading.Condition()
        self.handlers = []  # functions of each incoming message other than a reply
        self.buffer = b""
        self.reader = threading.Thread(target=self._read, daemon=True)
        self.reader.start()
        self.unique_name = self.call("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                                     "Hello")[0]

    def send(self, kind, fields, signature="", args=(), flags=0):
        body = Writer()
        for t, value in zip(split_signature(signature), args):
            body.put(t, value)
        with self.lock:
            self.serial += 1
            serial = self.serial
            if signature:
                fields = {**fields, SIGNATURE: signature}
            header = Writer()
            header.put("(yyyyuua(yv))", (ord("l"), kind, flags, 1, len(body.data), serial,
                                          [(code, (FIELD_TYPES[code], value)) for code, value in fields.items()]))
            header.pad(8)
            self.sock.sendall(bytes(header.data) + bytes(body.data))
        return serial

    def call(self, destination, path, interface, member, signature="", args=(), timeout=10):
        """The reply's arguments; OSError for an error reply or none within `timeout` seconds."""
        serial = self.send(METHOD_CALL, {PATH: path, INTERFACE: interface, MEMBER: member, DESTINATION: destination},
                           signature, args)
        end = time.monotonic() + timeout
        with self.changed:
            while serial not in self.replies:
                left = end - time.monotonic()
                if left <= 0:
                    raise OSError(f"no answer to {member} within {timeout} s")
                self.changed.wait(left)
            kind, fields, args = self.replies.pop(serial)
        if kind == ERROR:
            raise OSError(f"{member}: {fields.get(ERROR_NAME)}: {args}")
        return args

    def reply(self, message, signature="", args=()):
        kind, fields, _ = message
        self.send(METHOD_RETURN, {REPLY_SERIAL: fields["serial"], DESTINATION: fields[SENDER]}, signature, args)

    def error(self, message, name, text):
        _, fields, _ = message
        self.send(ERROR, {REPLY_SERIAL: fields["serial"], DESTINATION: fields[SENDER], ERROR_NAME: name}, "s",
                  [text])

    def _read(self):
        while True:
            try:
                chunk = self.sock.recv(1 << 16)
            except OSError:
                return
            if not chunk:
                return
            self.buffer += chunk
            while len(self.buffer) >= 16:
                body_length, _, fields_length = struct.unpack_from("<III", self.buffer, 4)
                header_end = 16 + fields_length + (-(16 + fields_length) % 8)
                if len(self.buffer) < header_end + body_length:
                    break
                message, self.buffer = self.buffer[:header_end + body_length], self.buffer[header_end + body_length:]
                self._dispatch(message, header_end, time.monotonic())

    def _dispatch(self, message, header_end, when):
        header = Reader(message).get("(yyyyuua(yv))")
        kind, flags, serial = header[1], header[2], header[5]
        fields = {code: value for code, (_, value) in header[6]}
        fields["serial"], fields["flags"], fields["time"] = serial, flags, when
        body = Reader(message, header_end)
        args = [body.get(t) for t in split_signature(fields.get(SIGNATURE, ""))]
        if kind in (METHOD_RETURN, ERROR):
            with self.changed:
                self.replies[fields[REPLY_SERIAL]] = (kind, fields, args)
                self.changed.notify_all()
            return
        for handler in self.handlers:
            handler((kind, fields, args))

    def close(self):
        try:
            self.sock.shutdown(socket.SHUT_RDWR)
        except OSError:
            pass
        self.sock.close()
        self.reader.join(5)


class Watcher:
    """Owns org.kde.StatusNotifierWatcher on the bus at `address`, as a desktop's tray does, and records the items
    that register and, with the time they arrived, the change signals they send."""

    def __init__(self, address):
        self.bus = Connection(address)
        self.items = []  # (service, sender) as each registered
        self.signals = []  # (time, sender, member)
        self.changed = threading.Condition()
        self.bus.handlers.append(self._handle)
        self.bus.call("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "AddMatch", "s",
                      [f"type='signal',interface='{ITEM}'"])
        self.notified = 0
        for name in (WATCHER, NOTIFICATIONS):
            owned = self.bus.call("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                                  "RequestName", "su", [name, 4])[0]
            if owned != 1:
                raise OSError(f"{name} is taken on the bench's session bus")

    def _handle(self, message):
        kind, fields, args = message
        if kind == SIGNAL:
            if fields.get(INTERFACE) == ITEM:
                with self.changed:
                    self.signals.append((fields["time"], fields.get(SENDER), fields.get(MEMBER)))
                    self.changed.notify_all()
            return
        if kind != METHOD_CALL:
            return
        quiet = fields["flags"] & NO_REPLY_EXPECTED
        interface, member = fields.get(INTERFACE), fields.get(MEMBER)
        if interface == NOTIFICATIONS:
            self._notification(message, member, quiet)
        elif member == "Introspect":
            self.bus.reply(message, "s", [INTROSPECTION])
        elif interface == PROPERTIES and member == "Get" and args[1] in self.properties():
            self.bus.reply(message, "v", [self.properties()[args[1]]])
        elif interface == PROPERTIES and member == "GetAll":
            self.bus.reply(message, "a{sv}", [self.properties()])
        elif member == "RegisterStatusNotifierItem":
            with self.changed:
                self.items.append((args[0], fields.get(SENDER)))
                self.changed.notify_all()
            if not quiet:
                self.bus.reply(message)
            self.bus.send(SIGNAL, {PATH: "/StatusNotifierWatcher", INTERFACE: WATCHER,
                                   MEMBER: "StatusNotifierItemRegistered"}, "s", [args[0]])
        elif member == "RegisterStatusNotifierHost":
            if not quiet:
                self.bus.reply(message)
        elif not quiet:
            self.bus.error(message, "org.freedesktop.DBus.Error.UnknownMethod", f"no {member} here")

    def _notification(self, message, member, quiet):
        if member == "Notify":
            with self.changed:
                self.notified += 1
                number = self.notified
            self.bus.reply(message, "u", [number])
        elif member == "GetCapabilities":
            self.bus.reply(message, "as", [["body", "actions"]])
        elif member == "GetServerInformation":
            self.bus.reply(message, "ssss", ["bench", "tarnova", "1", "1.2"])
        elif not quiet:
            self.bus.reply(message)

    def properties(self):
        with self.changed:
            services = [service for service, _ in self.items]
        return {"RegisteredStatusNotifierItems": ("as", services), "IsStatusNotifierHostRegistered": ("b", True),
                "ProtocolVersion": ("i", 0)}

    def wait_item(self, timeout):
        """The first item's (service, sender), once it registered; OSError after `timeout` seconds."""
        end = time.monotonic() + timeout
        with self.changed:
            while not self.items:
                left = end - time.monotonic()
                if left <= 0:
                    raise OSError(f"no tray item registered within {timeout:.0f} s")
                self.changed.wait(left)
            return self.items[0]

    def mark(self):
        with self.changed:
            return len(self.signals)

    def wait_signal(self, since, timeout):
        """The time of the first change signal after mark `since`, or None after `timeout` seconds."""
        end = time.monotonic() + timeout
        with self.changed:
            while len(self.signals) <= since:
                left = end - time.monotonic()
                if left <= 0:
                    return None
                self.changed.wait(left)
            return self.signals[since][0]

    def tooltip(self, item):
        """The item's tooltip as one text: its title and its text, a line each."""
        service, sender = item
        name, path = (service, "/StatusNotifierItem") if not service.startswith("/") else (sender, service)
        _, (_, _, title, text) = self.bus.call(name, path, PROPERTIES, "Get", "ss", [ITEM, "ToolTip"])[0]
        return "\n".join(t for t in (title, text) if t)

    def close(self):
        self.bus.close()
