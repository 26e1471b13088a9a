#!/usr/bin/python3
"""A stand-in for the Bluetooth daemon on a private D-Bus bus, for the Bluetooth tests.

It offers the radios and devices of a JSON description on the bus name "org.bluez" with the
interfaces the program uses: the object manager, Adapter1 (discovery), Device1 (Pair,
ConnectProfile), AgentManager1 and ProfileManager1. Pairing asks the caller's registered agent
for the PIN code (or passkey) as the daemon does; ConnectProfile makes a socket pair, starts
kx30-devsim on one end and hands the other to the caller's registered profile through
Profile1.NewConnection.

Usage: fake_bluez.py CONFIG.json   (prints "ready" once it owns the bus name)

CONFIG: {"devsim": PATH, "events": PATH,
         "adapters": [{"name": "hci0", "address": "..."}],
         "fail_discovery": false,
         "devices": [{"adapter": "hci0", "address": "00:1B:DC:0F:12:34", "name": "KX30",
                      "pin": "1234", "pairing": "pin" | "passkey" | "confirm",
                      "paired": false, "known": false, "in_range": true,
                      "refuse_connect": false,
                      "devsim": ["--generate", "3"]}]}

"known" devices are in the object tree from the start (the daemon's cache); the others appear
once discovery started. Devices with "in_range": false are not found by a search (a known one
stays in the tree without a new signal strength). Each event (registrations, pairings, connections) is appended to the
events file as one line; PIN codes are never written anywhere.
"""

import json
import os
import signal
import socket
import subprocess
import sys

import dbus
import dbus.mainloop.glib
import dbus.service
from gi.repository import GLib

SERIAL_PORT_UUID = "00001101-0000-1000-8000-00805f9b34fb"
PROPS = "org.freedesktop.DBus.Properties"


class BluezError(dbus.DBusException):
    def __init__(self, name, message=""):
        super().__init__(message)
        self._dbus_error_name = "org.bluez.Error." + name


class World:
    def __init__(self, config, bus):
        self.config = config
        self.bus = bus
        self.agents = {}    # sender -> agent path
        self.profiles = {}  # (sender, uuid) -> profile path
        self.children = []
        self.events = open(config["events"], "a", buffering=1) if config.get("events") else None
        self.root = Root(self)
        self.manager = Manager(self)
        self.adapters = {}
        self.devices = []
        for a in config.get("adapters", []):
            self.adapters[a["name"]] = Adapter(self, a)
        for d in config.get("devices", []):
            dev = Device(self, d)
            self.devices.append(dev)
            if d.get("known"):
                dev.show()

    def event(self, text):
        if self.events:
            self.events.write(text + "\n")

    def objects(self):
        out = {}
        for a in self.adapters.values():
            out[a.path] = {"org.bluez.Adapter1": a.props}
        for d in self.devices:
            if d.visible:
                out[d.path] = {"org.bluez.Device1": d.props}
        return out

    def stop(self):
        for c in self.children:
            if c.poll() is None:
                c.terminate()
        for c in self.children:
            try:
                c.wait(timeout=5)
            except subprocess.TimeoutExpired:
                c.kill()


class Root(dbus.service.Object):
    def __init__(self, world):
        super().__init__(world.bus, "/")
        self.world = world

    @dbus.service.method("org.freedesktop.DBus.ObjectManager", out_signature="a{oa{sa{sv}}}")
    def GetManagedObjects(self):
        return self.world.objects()

    @dbus.service.signal("org.freedesktop.DBus.ObjectManager", signature="oa{sa{sv}}")
    def InterfacesAdded(self, path, interfaces):
        pass


class Manager(dbus.service.Object):
    def __init__(self, world):
        super().__init__(world.bus, "/org/bluez")
        self.world = world

    @dbus.service.method("org.bluez.AgentManager1", in_signature="os", sender_keyword="sender")
    def RegisterAgent(self, path, capability, sender=None):
        self.world.agents[sender] = path
        self.world.event("agent registered %s" % capability)

    @dbus.service.method("org.bluez.AgentManager1", in_signature="o", sender_keyword="sender")
    def UnregisterAgent(self, path, sender=None):
        if self.world.agents.get(sender) != path:
            raise BluezError("DoesNotExist")
        del self.world.agents[sender]
        self.world.event("agent unregistered")

    @dbus.service.method("org.bluez.AgentManager1", in_signature="o")
    def RequestDefaultAgent(self, path):
        pass

    @dbus.service.method("org.bluez.ProfileManager1", in_signature="osa{sv}",
                         sender_keyword="sender")
    def RegisterProfile(self, path, uuid, options, sender=None):
        self.world.profiles[(sender, str(uuid).lower())] = path
        self.world.event("profile registered %s role=%s" % (uuid, options.get("Role", "")))

    @dbus.service.method("org.bluez.ProfileManager1", in_signature="o", sender_keyword="sender")
    def UnregisterProfile(self, path, sender=None):
        for key, value in list(self.world.profiles.items()):
            if key[0] == sender and value == path:
                del self.world.profiles[key]
                self.world.event("profile unregistered")
                return
        raise BluezError("DoesNotExist")


class Props(dbus.service.Object):
    interface = ""

    @dbus.service.method(PROPS, in_signature="ss", out_signature="v")
    def Get(self, interface, name):
        if name not in self.props:
            raise BluezError("InvalidArguments", "no property " + name)
        return self.props[name]

    @dbus.service.method(PROPS, in_signature="s", out_signature="a{sv}")
    def GetAll(self, interface):
        return self.props

    @dbus.service.method(PROPS, in_signature="ssv")
    def Set(self, interface, name, value):
        self.props[name] = value
        self.world.event("%s set %s=%s" % (self.label, name, bool(value)))


class Adapter(Props):
    def __init__(self, world, a):
        self.world = world
        self.path = "/org/bluez/" + a["name"]
        self.label = a["name"]
        super().__init__(world.bus, self.path)
        self.props = {"Address": a.get("address", "00:11:22:33:44:55"), "Name": a["name"],
                      "Alias": a["name"], "Powered": dbus.Boolean(False),
                      "Discoverable": dbus.Boolean(False), "Discovering": dbus.Boolean(False)}

    @dbus.service.method("org.bluez.Adapter1")
    def StartDiscovery(self):
        if self.world.config.get("fail_discovery"):
            raise BluezError("NotReady")
        self.props["Discovering"] = dbus.Boolean(True)
        self.world.event("%s discovery started" % self.label)
        for d in self.world.devices:
            if d.adapter == self.label and d.d.get("in_range", True):
                d.found()

    @dbus.service.method("org.bluez.Adapter1")
    def StopDiscovery(self):
        self.props["Discovering"] = dbus.Boolean(False)
        self.world.event("%s discovery stopped" % self.label)


class Device(Props):
    def __init__(self, world, d):
        self.world = world
        self.d = d
        self.adapter = d.get("adapter", "hci0")
        self.path = "/org/bluez/%s/dev_%s" % (self.adapter, d["address"].replace(":", "_"))
        self.label = d["address"]
        self.visible = False
        self.exported = False
        self.props = {"Address": d["address"], "Adapter": dbus.ObjectPath("/org/bluez/" +
                                                                          self.adapter),
                      "Alias": d.get("name") or d["address"].replace(":", "-"),
                      "Paired": dbus.Boolean(d.get("paired", False)),
                      "Connected": dbus.Boolean(False), "UUIDs": [SERIAL_PORT_UUID]}
        if d.get("name"):
            self.props["Name"] = d["name"]

    def found(self):
        # A new device appears; a remembered one gets a fresh signal strength.
        if self.visible:
            self.props["RSSI"] = dbus.Int16(-50)
            self.PropertiesChanged("org.bluez.Device1", {"RSSI": dbus.Int16(-50)}, [])
        else:
            self.show()

    @dbus.service.signal(PROPS, signature="sa{sv}as")
    def PropertiesChanged(self, interface, changed, invalidated):
        pass

    def show(self):
        if self.visible:
            return
        if not self.exported:
            super().__init__(self.world.bus, self.path)
            self.exported = True
        self.visible = True
        self.world.root.InterfacesAdded(self.path, {"org.bluez.Device1": self.props})

    @dbus.service.method("org.bluez.Device1", sender_keyword="sender",
                         async_callbacks=("ok", "fail"))
    def Pair(self, sender=None, ok=None, fail=None):
        if self.props["Paired"]:
            fail(BluezError("AlreadyExists", "Already Exists"))
            return
        agent = self.world.agents.get(sender)
        if agent is None:
            self.world.event("pair %s without agent" % self.label)
            fail(BluezError("AuthenticationFailed"))
            return
        proxy = self.world.bus.get_object(sender, agent, introspect=False)
        iface = dbus.Interface(proxy, "org.bluez.Agent1")
        mode = self.d.get("pairing", "pin")
        expected = self.d.get("pin", "1234")

        def answered(value):
            good = str(value) == expected if mode == "pin" else (
                mode == "passkey" and int(value) == int(expected))
            self.world.event("pair %s %s" % (self.label, "ok" if good else "wrong passkey"))
            if good:
                self.props["Paired"] = dbus.Boolean(True)
                ok()
            else:
                fail(BluezError("AuthenticationFailed", "Authentication Failed"))

        def refused(error):
            self.world.event("pair %s refused by agent: %s" % (self.label,
                                                                error.get_dbus_name()))
            fail(BluezError("AuthenticationRejected", "Authentication Rejected"))

        if mode == "pin":
            iface.RequestPinCode(dbus.ObjectPath(self.path), reply_handler=answered,
                                 error_handler=refused, timeout=10)
        elif mode == "passkey":
            iface.RequestPasskey(dbus.ObjectPath(self.path), reply_handler=answered,
                                 error_handler=refused, timeout=10)
        else:
            iface.RequestConfirmation(dbus.ObjectPath(self.path), dbus.UInt32(123456),
                                      reply_handler=answered, error_handler=refused, timeout=10)

    @dbus.service.method("org.bluez.Device1")
    def CancelPairing(self):
        pass

    @dbus.service.method("org.bluez.Device1", in_signature="s", sender_keyword="sender",
                         async_callbacks=("ok", "fail"))
    def ConnectProfile(self, uuid, sender=None, ok=None, fail=None):
        uuid = str(uuid).lower()
        profile = self.world.profiles.get((sender, uuid))
        if not self.props["Paired"] or self.d.get("refuse_connect") or uuid != SERIAL_PORT_UUID:
            self.world.event("connect %s refused" % self.label)
            fail(BluezError("Failed", "br-connection-refused"))
            return
        if profile is None:
            self.world.event("connect %s without profile" % self.label)
            fail(BluezError("NotAvailable", "Operation currently not available"))
            return
        ours, theirs = socket.socketpair(socket.AF_UNIX, socket.SOCK_STREAM)
        log = open(self.world.config.get("devsim_log", os.devnull), "a")
        child = subprocess.Popen([self.world.config["devsim"], "--fd", str(ours.fileno())] +
                                 list(self.d.get("devsim", [])), pass_fds=[ours.fileno()],
                                 stdout=subprocess.DEVNULL, stderr=log)
        log.close()
        self.world.children.append(child)
        ours.close()
        fd = dbus.types.UnixFd(theirs)
        theirs.close()
        proxy = self.world.bus.get_object(sender, profile, introspect=False)

        def delivered():
            self.props["Connected"] = dbus.Boolean(True)
            self.world.event("connect %s ok" % self.label)
            ok()

        def rejected(error):
            self.world.event("connect %s rejected by profile: %s" % (self.label,
                                                                      error.get_dbus_name()))
            fail(BluezError("Failed", "profile rejected the connection"))

        dbus.Interface(proxy, "org.bluez.Profile1").NewConnection(
            dbus.ObjectPath(self.path), fd, dbus.Dictionary({}, signature="sv"),
            reply_handler=delivered, error_handler=rejected, timeout=10)

    @dbus.service.method("org.bluez.Device1", in_signature="s")
    def DisconnectProfile(self, uuid):
        self.props["Connected"] = dbus.Boolean(False)

    @dbus.service.method("org.bluez.Device1")
    def Disconnect(self):
        self.props["Connected"] = dbus.Boolean(False)


def main():
    with open(sys.argv[1]) as f:
        config = json.load(f)
    dbus.mainloop.glib.DBusGMainLoop(set_as_default=True)
    bus = dbus.SystemBus()
    loop = GLib.MainLoop()
    world = World(config, bus)
    name = dbus.service.BusName("org.bluez", bus, do_not_queue=True)

    def stop(*_):
        loop.quit()

    signal.signal(signal.SIGTERM, stop)
    signal.signal(signal.SIGINT, stop)
    GLib.unix_signal_add(GLib.PRIORITY_HIGH, signal.SIGTERM, stop)
    print("ready", flush=True)
    try:
        loop.run()
    finally:
        world.stop()
        del name


if __name__ == "__main__":
    main()
