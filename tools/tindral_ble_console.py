#!/usr/bin/env python3
"""The board's console over Bluetooth LE, as a phone-like central sees it.

A scripted central of the simulated board's air (tools/tindral_ble.py)
connects to the board, pairs (or, with a bond from an earlier session,
encrypts), finds the BLE serial service and bridges it: what you type is
written to RX, what the board notifies on TX is shown. On this terminal
(Ctrl-] leaves) or on a pseudo-terminal this tool creates, for any terminal
program:

    tools/tindral_ble_console.py                 # this terminal
    tools/tindral_ble_console.py --pty           # prints the path; then: picocom -q PATH
    tools/tindral_ble_console.py --pty --link /tmp/ble-console

A new central is let in only while the board is in its discovery window
(press the button in the start-up window); the bond it gets is kept in
DIR/ble-console-NAME.json beside the control socket and given back the next
time, so a later session needs no window. Exit status: 0 left, 1 refused or
link lost, 2 usage, 3 no board.

As a library:
    console = BleConsole(board, "phone", "C0:11:22:33:44:55")
    console.open()             # the firmware's version text
    console.write(b"1+1\\r")
    text = console.read()      # what came since the last read
"""
import argparse
import json
import os
import select
import signal
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from tindral_ble import Peer  # noqa: E402
from tindral_ble_gatt import PeerGatt  # noqa: E402
from tindral_control import (EXIT_FAILED, EXIT_NO_BOARD, EXIT_USAGE, ControlError, NoBoardError,  # noqa: E402
                             add_socket_option, connect, default_socket)

# The BLE serial service: 16-bit values in bytes 12-13 of the product base UUID.
BASE_UUID = "b7d1%04x-9e37-52a1-c40b-68d2f1a07c35"
SERVICE = BASE_UUID % 0x0001
RX = BASE_UUID % 0x0002        # write, write without response: keystrokes
TX = BASE_UUID % 0x0003        # notify: console output
VERSION = BASE_UUID % 0x0100   # read: the firmware's version text
CCC = "2902"
ESCAPE = b"\x1d"               # Ctrl-]

# Write commands the air could not take yet (-12 no buffer, -11 queue full) are sent again.
TRY_AGAIN = (-12, -11)


class ConsoleError(Exception):
    """The board refused the central, lacks the service, or the link went."""


class BleConsole:
    def __init__(self, board, name="ble-console", address="C0:B1:E5:E7:1A:01", bonds_path=None, mtu=247,
                 interval=None):
        self.board = board
        self.name = name
        self.address = address
        self.bonds_path = bonds_path
        self.mtu = mtu
        self.interval = interval  # the link's connection interval in 1.25 ms units (None: the air's default)
        self.peer = Peer(board, name)
        self.gatt = PeerGatt(board, name)
        self.rx = self.tx = None
        self.payload = 20
        self.on_air = False

    # ---- opening: connect, secure, find the service, subscribe

    def open(self, timeout=60.0):
        """Connects and subscribes; returns the version text. ConsoleError when refused."""
        self._add_peer()
        self.peer.connect()
        self._expect("connected", ("connect_failed", "disconnected"), timeout,
                     "the board took no connection: is its BLE workflow on and advertising?")
        if not self.peer.bonds():
            self.peer.pair()
            self._expect("paired", ("pair_failed", "disconnected"), timeout,
                         "the board refused pairing: a new central pairs only in its discovery window")
            self._save_bonds()
        elif not self._encrypted():
            self.peer.encrypt()
            self._expect("encrypted", ("encrypt_failed", "disconnected"), timeout,
                         "the board refused our bond: pair again in its discovery window (--bonds names the file)")
        self.payload = self.gatt.mtu() - 3
        version = self._find_service()
        self.gatt.subscribe(self.tx_ccc)
        return version

    def _add_peer(self):
        options = {"mtu": self.mtu}
        if self.interval:
            options["interval"] = self.interval
        bonds = self._load_bonds()
        if bonds:
            options["bonds"] = bonds
        try:
            Peer.central(self.board, self.name, self.address, **options)
            self.on_air = True
        except ControlError as e:
            raise ConsoleError("the central %s cannot join the air (%s): is another console using the name?"
                               % (self.name, e))

    def _encrypted(self):
        link = self.peer.link()
        return link is not None and link["security"] >= 2

    def _expect(self, what, failures, timeout, why):
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            for e in self.peer.events():
                if e["what"] == what:
                    self.peer.seen.clear()
                    return
                if e["what"] in failures:
                    raise ConsoleError("%s (%s 0x%02x)" % (why, e["what"], e["code"] & 0xFF))
            time.sleep(0.01)
        raise ConsoleError(why)

    def _find_service(self):
        services = self.gatt.services(SERVICE)
        if not services:
            raise ConsoleError("the board has no BLE serial service")
        s = services[0]
        chars = {c["uuid"]: c for c in self.gatt.characteristics(s["handle"] + 1, s["end"])}
        if RX not in chars or TX not in chars:
            raise ConsoleError("the BLE serial service lacks RX or TX")
        self.rx = chars[RX]["value_handle"]
        self.tx = chars[TX]["value_handle"]
        after_tx = [c["handle"] for c in chars.values() if c["handle"] > self.tx] + [s["end"] + 1]
        ccc = [d["handle"] for d in self.gatt.descriptors(self.tx + 1, min(after_tx) - 1) if d["uuid"] == CCC]
        if not ccc:
            raise ConsoleError("TX has no client configuration")
        self.tx_ccc = ccc[0]
        return self.gatt.read(chars[VERSION]["value_handle"]).decode() if VERSION in chars else ""

    def _load_bonds(self):
        if not self.bonds_path or not os.path.exists(self.bonds_path):
            return []
        with open(self.bonds_path) as f:
            return json.load(f)

    def _save_bonds(self):
        if not self.bonds_path:
            return
        tmp = self.bonds_path + ".tmp"
        fd = os.open(tmp, os.O_WRONLY | os.O_CREAT | os.O_TRUNC, 0o600)
        with os.fdopen(fd, "w") as f:
            json.dump(self.peer.bonds(), f)
        os.replace(tmp, self.bonds_path)

    # ---- the console

    def write(self, data):
        """Sends keystrokes to RX in pieces that fit the link, in order."""
        for at in range(0, len(data), self.payload):
            piece = data[at:at + self.payload]
            while self.gatt.write_command(self.rx, piece) in TRY_AGAIN:
                time.sleep(0.002)

    def read(self):
        """The console output notified since the last read."""
        return b"".join(v for _, h, v in self.gatt.notifications(wait_ms=0) if h == self.tx)

    def link_up(self):
        return self.peer.link() is not None

    def close(self):
        """Takes the central off the air, ending its link, so the board advertises again."""
        if not self.on_air:
            return
        self.on_air = False
        try:
            self.board.call("ble_peer_remove", name=self.name)
        except (ControlError, OSError):
            pass


# ---- bridging to a terminal or a pseudo-terminal

class Bridge:
    """Moves bytes between a file descriptor and the console until told to stop or the link goes."""

    def __init__(self, console, fd_in, fd_out, escape=None):
        self.console = console
        self.fd_in = fd_in
        self.fd_out = fd_out
        self.escape = escape
        self.running = True

    def run(self):
        try:
            self._bridge()
        except ControlError as e:
            # A reset of the board starts the air again without this central.
            raise ConsoleError("the link to the board went (%s)" % e)

    def _bridge(self):
        checked = time.monotonic()
        while self.running:
            idle = not self._from_board()
            readable, _, _ = select.select([self.fd_in], [], [], 0.01 if idle else 0)
            if readable and not self._to_board():
                return
            if time.monotonic() - checked > 0.5:
                checked = time.monotonic()
                if not self.console.link_up():
                    raise ConsoleError("the link to the board went")

    def _to_board(self):
        data = os.read(self.fd_in, 1024)
        if self.escape is not None and self.escape in data:
            self.console.write(data[:data.index(self.escape)])
            return False
        self.console.write(data)
        return True

    def _from_board(self):
        data = self.console.read()
        if not data:
            return False
        while data:
            data = data[os.write(self.fd_out, data):]
        return True


def on_terminal(console, greeting):
    import termios
    import tty
    fd = sys.stdin.fileno()
    old = termios.tcgetattr(fd)
    # Raw before the greeting: keys typed once it shows are never taken by the cooked line discipline.
    tty.setraw(fd)
    try:
        sys.stderr.write(greeting + "; Ctrl-] leaves\r\n")
        sys.stderr.flush()
        Bridge(console, fd, sys.stdout.fileno(), escape=ESCAPE).run()
    finally:
        termios.tcsetattr(fd, termios.TCSADRAIN, old)


def on_pty(console, link=None):
    import tty
    master, slave = os.openpty()
    tty.setraw(slave)
    path = os.ttyname(slave)
    if link:
        if os.path.lexists(link):
            os.unlink(link)
        os.symlink(path, link)
    print("the board's BLE console is on %s; open it with: picocom -q %s" % (link or path, link or path), flush=True)
    bridge = Bridge(console, master, master)

    def stop(*_):
        bridge.running = False
    for sig in (signal.SIGINT, signal.SIGTERM, signal.SIGHUP):
        signal.signal(sig, stop)
    try:
        # The slave stays open here too: a terminal program may come and go.
        bridge.run()
    finally:
        if link and os.path.islink(link):
            os.unlink(link)
        os.close(slave)
        os.close(master)


def main(argv):
    p = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    add_socket_option(p)
    p.add_argument("--name", default="ble-console", help="the central's name on the air (default ble-console)")
    p.add_argument("--address", default="C0:B1:E5:E7:1A:01", help="the central's random static address")
    p.add_argument("--pty", action="store_true", help="bridge to a new pseudo-terminal instead of this terminal")
    p.add_argument("--link", help="with --pty: a symbolic link to the pseudo-terminal")
    p.add_argument("--bonds", help="the file that keeps the central's bond (default DIR/ble-console-NAME.json)")
    p.add_argument("--timeout", type=float, default=60.0, help="seconds to wait for the link and pairing")
    a = p.parse_args(argv)
    if not a.pty and not sys.stdin.isatty():
        print("the console needs a terminal (or --pty)", file=sys.stderr)
        return EXIT_USAGE
    socket_path = a.socket or default_socket()
    bonds = a.bonds or os.path.join(os.path.dirname(socket_path), "ble-console-%s.json" % a.name)
    try:
        board = connect(socket_path)
        console = BleConsole(board, a.name, a.address, bonds)
        try:
            greeting = "connected to the board's BLE console (%s)" % console.open(a.timeout)
            if a.pty:
                print(greeting, file=sys.stderr, flush=True)
                on_pty(console, a.link)
            else:
                on_terminal(console, greeting)
        finally:
            console.close()
    except NoBoardError as e:
        print(e, file=sys.stderr)
        return EXIT_NO_BOARD
    except (ConsoleError, ControlError, OSError) as e:
        print(e, file=sys.stderr)
        return EXIT_FAILED
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
