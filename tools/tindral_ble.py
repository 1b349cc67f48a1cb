#!/usr/bin/env python3
"""Scripted Bluetooth LE peers of the simulated board, over its control socket.

A peer is a central that scans for the board and connects to it, or a
peripheral that advertises for the board to find. Everything a peer sees
(advertisements, links, pairing) comes back as events that callers wait on.
A board reset starts the simulator's process again and the peers with it:
keep a peer's bonds (bonds()) and give them back when adding it again.

    board = Board("/path/to/control.sock")
    phone = Peer.central(board, "phone", "C0:11:22:33:44:55")
    phone.scan()
    adv = phone.wait("adv")                 # {"data": "020106...", ...}
    phone.connect()
    phone.wait("connected")
    phone.pair()
    phone.wait("paired")
    keys = phone.bonds()

From a shell:
    tools/tindral_ble.py add phone central C0:11:22:33:44:55
    tools/tindral_ble.py call ble_peer_scan name=phone on=true
    tools/tindral_ble.py events phone
"""
import argparse
import json
import os
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from tindral_control import Board, default_socket, key_values  # noqa: E402


class Peer:
    def __init__(self, board, name):
        self.board = board
        self.name = name
        self.seen = []

    @classmethod
    def add(cls, board, name, role, address, **options):
        board.call("ble_peer_add", name=name, role=role, address=address, **options)
        return cls(board, name)

    @classmethod
    def central(cls, board, name, address, **options):
        return cls.add(board, name, "central", address, **options)

    @classmethod
    def peripheral(cls, board, name, address, **options):
        return cls.add(board, name, "peripheral", address, **options)

    def call(self, cmd, **args):
        return self.board.call(cmd, name=self.name, **args)

    def scan(self, on=True, active=True):
        self.call("ble_peer_scan", on=on, active=active)

    def advertise(self, data, scan_response="", connectable=True, interval=0xA0, on=True):
        self.call("ble_peer_advertise", on=on, data=data, scan_response=scan_response,
                  connectable=connectable, interval=interval)

    def connect(self):
        self.call("ble_peer_connect")

    def disconnect(self, reason=0x13):
        self.call("ble_peer_disconnect", reason=reason)

    def drop(self):
        self.call("ble_peer_drop")

    def pair(self):
        self.call("ble_peer_pair")

    def encrypt(self):
        self.call("ble_peer_encrypt")

    def set(self, **settings):
        """pairing=accept|legacy|reject|ignore, reason, refuse_connection, drop_after_pdus, delay_completions_ms,
        host_runs_ahead."""
        self.call("ble_peer_set", **settings)

    def bonds(self):
        return self.call("ble_peer_bonds")["bonds"]

    def link(self):
        return self.call("ble_peer_events")["link"]

    def events(self):
        """The events not taken yet, oldest first (each is taken once)."""
        self.seen += self.call("ble_peer_events", clear=True)["events"]
        return list(self.seen)

    def wait(self, what, code=None, timeout=60.0):
        """Takes and returns the first event `what` (with `code`, if given), waiting for it."""
        deadline = time.monotonic() + timeout
        while True:
            self.events()
            for i, e in enumerate(self.seen):
                if e["what"] == what and (code is None or e["code"] == code):
                    del self.seen[:i + 1]
                    return e
            if time.monotonic() > deadline:
                raise TimeoutError("peer %s saw no %s (%s) in %.0f s: %s" % (self.name, what, code, timeout, self.seen))
            time.sleep(0.01)


def main(argv):
    p = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    p.add_argument("--socket", default=default_socket())
    sub = p.add_subparsers(dest="cmd", required=True)
    a = sub.add_parser("add", help="add a peer: NAME central|peripheral ADDRESS [key=value...]")
    a.add_argument("name")
    a.add_argument("role", choices=["central", "peripheral"])
    a.add_argument("address")
    a.add_argument("options", nargs="*")
    e = sub.add_parser("events", help="print a peer's events and link")
    e.add_argument("name")
    c = sub.add_parser("call", help="any ble_ command with key=value arguments")
    c.add_argument("command")
    c.add_argument("options", nargs="*")
    args = p.parse_args(argv)
    board = Board(args.socket)
    if args.cmd == "add":
        reply = board.call("ble_peer_add", name=args.name, role=args.role, address=args.address,
                           **key_values(args.options))
    elif args.cmd == "events":
        reply = board.call("ble_peer_events", name=args.name)
    else:
        reply = board.call(args.command, **key_values(args.options))
    print(json.dumps(reply, indent=2))


if __name__ == "__main__":
    main(sys.argv[1:])
