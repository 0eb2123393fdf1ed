"""A D-Bus message bus of our own (dbus-daemon) with stand-ins of the desktop's
services on it, for tests of what the app asks the desktop: UPower's display
device (the battery) and the session manager's inhibitions (the wake lock).
The app reaches it as its system or session bus through the environment
(DBUS_SYSTEM_BUS_ADDRESS, DBUS_SESSION_BUS_ADDRESS)."""

from __future__ import annotations

import contextlib
import json
import pathlib
import subprocess
import sys
from typing import Iterator

PYTHON = "/usr/bin/python3"

# The stand-ins, run with PyGObject: argv[1] the bus address, argv[2] a JSON
# description of what to offer, argv[3] the file each call is logged to.
_SERVICES = r'''
import json
import sys

from gi.repository import Gio, GLib

address, offer, log_path = sys.argv[1], json.loads(sys.argv[2]), sys.argv[3]
bus = Gio.DBusConnection.new_for_address_sync(
    address,
    Gio.DBusConnectionFlags.AUTHENTICATION_CLIENT | Gio.DBusConnectionFlags.MESSAGE_BUS_CONNECTION,
    None, None)


def log(entry):
    with open(log_path, "a", encoding="utf-8") as file:
        file.write(json.dumps(entry) + "\n")


UPOWER = """<node><interface name="org.freedesktop.UPower.Device">
  <property name="IsPresent" type="b" access="read"/>
  <property name="Percentage" type="d" access="read"/>
  <property name="State" type="u" access="read"/>
  <property name="Type" type="u" access="read"/>
</interface></node>"""
SESSION_MANAGER = """<node><interface name="org.gnome.SessionManager">
  <method name="Inhibit"><arg type="s" direction="in"/><arg type="u" direction="in"/>
    <arg type="s" direction="in"/><arg type="u" direction="in"/><arg type="u" direction="out"/></method>
  <method name="Uninhibit"><arg type="u" direction="in"/></method>
  <method name="IsInhibited"><arg type="u" direction="in"/><arg type="b" direction="out"/></method>
</interface></node>"""

names = []
if "upower" in offer:
    device = offer["upower"]
    types = {"IsPresent": "b", "Percentage": "d", "State": "u", "Type": "u"}

    def get_property(connection, sender, path, interface, name):
        log({"call": "Get", "property": name})
        return GLib.Variant(types[name], device[name])

    info = Gio.DBusNodeInfo.new_for_xml(UPOWER).interfaces[0]
    bus.register_object("/org/freedesktop/UPower/devices/DisplayDevice", info, None, get_property, None)
    names.append("org.freedesktop.UPower")
if "session_manager" in offer:
    cookies = {}

    def method_call(connection, sender, path, interface, method, parameters, invocation):
        arguments = parameters.unpack()
        log({"call": method, "arguments": list(arguments)})
        if method == "Inhibit":
            cookie = len(cookies) + 1
            cookies[cookie] = arguments
            invocation.return_value(GLib.Variant("(u)", (cookie,)))
        elif method == "Uninhibit":
            cookies.pop(arguments[0], None)
            invocation.return_value(None)
        else:
            invocation.return_value(GLib.Variant("(b)", (bool(cookies),)))

    info = Gio.DBusNodeInfo.new_for_xml(SESSION_MANAGER).interfaces[0]
    bus.register_object("/org/gnome/SessionManager", info, method_call, None, None)
    names.append("org.gnome.SessionManager")

for name in names:
    bus.call_sync("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "RequestName",
                  GLib.Variant("(su)", (name, 4)), None, Gio.DBusCallFlags.NONE, -1, None)
print("ready", flush=True)
GLib.MainLoop().run()
'''


@contextlib.contextmanager
def desktop_bus(folder: pathlib.Path, **offer: dict) -> Iterator[tuple[str, pathlib.Path]]:
    """Yields (the bus's address, the file of logged calls) while a bus runs with
    the stand-ins `offer` names: upower={"IsPresent", "Percentage", "State",
    "Type"}, session_manager={}."""
    folder.mkdir(parents=True, exist_ok=True)
    daemon = subprocess.Popen(["dbus-daemon", "--session", "--nofork", "--print-address=1",
                               f"--address=unix:path={folder / 'bus'}"],
                              stdout=subprocess.PIPE, stderr=open(folder / "dbus-daemon.log", "wb"), text=True)
    services = None
    try:
        address = daemon.stdout.readline().strip()
        if not address:
            raise RuntimeError(f"dbus-daemon did not start; see {folder / 'dbus-daemon.log'}")
        calls = folder / "calls.jsonl"
        calls.touch()
        services = subprocess.Popen([PYTHON, "-c", _SERVICES, address, json.dumps(offer), str(calls)],
                                    stdout=subprocess.PIPE, stderr=sys.stderr, text=True)
        if services.stdout.readline().strip() != "ready":
            raise RuntimeError("the desktop's stand-ins did not start")
        yield address, calls
    finally:
        for process in (services, daemon):
            if process is not None:
                process.terminate()
                process.wait(30)


def logged_calls(calls: pathlib.Path) -> list[dict]:
    return [json.loads(line) for line in calls.read_text(encoding="utf-8").splitlines()]
