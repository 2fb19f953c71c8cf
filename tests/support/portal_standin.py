#!/usr/bin/python3
"""A stand-in desktop portal file chooser for the tests that open file dialogs.

Started by the test's private session bus when the portal name is first asked for. Each OpenFile
and SaveFile call is written to FOLDER/request.json (the method, the title and every option as JSON)
and answered from FOLDER/answer.json:
  {"response": 0, "uris": ["file:///..."]}   answers at once (before the method's own reply)
  {"response": 1, "hold": true}              answers when the test calls the Release method
Ends when the bus goes away.
"""
import json
import os
import sys

import dbus
import dbus.service
from dbus.mainloop.glib import DBusGMainLoop
from gi.repository import GLib

PORTAL_NAME = "org.freedesktop.portal.Desktop"
PORTAL_PATH = "/org/freedesktop/portal/desktop"
CONTROL_INTERFACE = "dwg.test.PortalStandIn"

folder = sys.argv[1]


def plain(value):
    """A D-Bus value as JSON: booleans, numbers and texts as themselves, arrays and structs as lists."""
    if isinstance(value, dbus.Boolean):
        return bool(value)
    if isinstance(value, (dbus.Byte, dbus.Int16, dbus.UInt16, dbus.Int32, dbus.UInt32, dbus.Int64, dbus.UInt64)):
        return int(value)
    if isinstance(value, dbus.Dictionary):
        return {str(key): plain(item) for key, item in value.items()}
    if isinstance(value, (dbus.Array, dbus.Struct)):
        return [plain(item) for item in value]
    return str(value)


def response_message(handle, answer):
    message = dbus.lowlevel.SignalMessage(handle, "org.freedesktop.portal.Request", "Response")
    results = {}
    if "uris" in answer:
        results["uris"] = dbus.Array(answer["uris"], signature="s")
    message.append(dbus.UInt32(answer["response"]), dbus.Dictionary(results, signature="sv"), signature="ua{sv}")
    return message


class FileChooser(dbus.service.Object):
    def __init__(self, bus):
        super().__init__(bus, PORTAL_PATH)
        self.bus = bus
        self.held = None
        self.released = False

    def answer(self, method, parent_window, title, options, sender):
        token = str(options.get("handle_token", "untokened"))
        handle = "%s/request/%s/%s" % (PORTAL_PATH, sender[1:].replace(".", "_"), token)
        request = {"method": method, "parent_window": str(parent_window), "title": str(title),
                   "options": plain(options)}
        with open(os.path.join(folder, "request.json"), "w") as out:
            json.dump(request, out)
        with open(os.path.join(folder, "answer.json")) as source:
            answer = json.load(source)
        message = response_message(handle, answer)
        if answer.get("hold") and not self.released:
            self.held = message
        else:
            self.released = False
            self.bus.send_message(message)
        return dbus.ObjectPath(handle)

    @dbus.service.method("org.freedesktop.portal.FileChooser", in_signature="ssa{sv}", out_signature="o",
                         sender_keyword="sender")
    def OpenFile(self, parent_window, title, options, sender):
        return self.answer("OpenFile", parent_window, title, options, sender)

    @dbus.service.method("org.freedesktop.portal.FileChooser", in_signature="ssa{sv}", out_signature="o",
                         sender_keyword="sender")
    def SaveFile(self, parent_window, title, options, sender):
        return self.answer("SaveFile", parent_window, title, options, sender)

    @dbus.service.method(CONTROL_INTERFACE, in_signature="", out_signature="")
    def Release(self):
        if self.held is not None:
            self.bus.send_message(self.held)
            self.held = None
        else:
            self.released = True


def main():
    DBusGMainLoop(set_as_default=True)
    bus = dbus.SessionBus()
    bus.set_exit_on_disconnect(False)
    loop = GLib.MainLoop()
    bus.add_signal_receiver(loop.quit, signal_name="Disconnected", dbus_interface="org.freedesktop.DBus.Local",
                            path="/org/freedesktop/DBus/Local")
    chooser = FileChooser(bus)
    # Held for the whole run: the name is released when this object goes.
    name = dbus.service.BusName(PORTAL_NAME, bus)
    loop.run()
    del chooser, name


if __name__ == "__main__":
    main()
