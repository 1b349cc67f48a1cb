#!/usr/bin/env python3
"""Notification throughput of a PacketBuffer on the simulated board, at
connection intervals of 7.5, 15 and 30 ms and ATT MTUs of 23 and 247.

A program on the board serves a NOTIFY characteristic and writes packets of
the link's outgoing_packet_length into a PacketBuffer as fast as it takes
them; a scripted central subscribes and collects them. The figures come from
the air's own counters, in board time: the connection events from the one
that carried the first notification to the one that carried the last. The
ratio compares the notifications carried with what those events allow: each
event carries at most the air's PDUs per event, and a notification of the
packet size takes ceil((size + 7) / 251) of them.

Not a test: the figures describe the firmware's sending, not a bound.
Usage: bench/board/ble_notify.py [--packets N]
"""
import argparse
import os
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
sys.path.insert(0, os.path.join(ROOT, "tests", "e2e"))
sys.path.insert(0, os.path.join(ROOT, "tools"))

from sim_board import PROMPT, SimBoard  # noqa: E402
from tindral_ble import Peer  # noqa: E402
from tindral_ble_gatt import PeerGatt  # noqa: E402

INTERVALS = (6, 12, 24)  # 1.25 ms units: 7.5, 15 and 30 ms
MTUS = (23, 247)
LL_PAYLOAD = 251

PROGRAM = """import _bleio, time
from _bleio import UUID, Service, Characteristic, PacketBuffer
s = Service(UUID(0xFFE0))
tx = Characteristic.add_to_service(s, UUID(0xFFE1), properties=Characteristic.NOTIFY, max_length=244)
pb = PacketBuffer(tx, buffer_size=1, max_packet_size=244)
_bleio.adapter.start_advertising(b"\\x02\\x01\\x06")
while True:
    try:
        size = pb.outgoing_packet_length
        break
    except ValueError:
        time.sleep(0.005)
data = bytes(size)
for i in range({packets}):
    pb.write(data)
print("sent", size)
while True:
    time.sleep(1)
"""


def one(interval, mtu, packets):
    board = SimBoard()
    try:
        board.read_until(PROMPT)  # the first power-on formats the drive
        board.put_files({"code.py": PROGRAM.format(packets=packets)})
        phone = Peer.central(board.ctl, "phone", "C0:11:22:33:44:55", mtu=mtu, interval=interval)
        phone.connect()
        phone.wait("connected")
        gatt = PeerGatt(board.ctl, "phone")
        [tx] = gatt.characteristics(1, 0xFFFF, uuid="ffe1")
        gatt.subscribe(tx["value_handle"] + 1)
        values = gatt.notifications(count=packets)
        size = len(values[0][2])
        link = phone.link()
        air = board.ctl.call("ble_air")
    finally:
        board.close()
    events = link["last_value_event"] - link["first_value_event"] + 1
    per_notification = -(-(size + 3 + 4) // LL_PAYLOAD)
    allowed = events * (air["pdus_per_event"] // per_notification)
    seconds = events * interval * 1.25e-3
    return size, link["values"], events, link["values"] / allowed, link["values"] * size / seconds, \
        air["most_pdus_in_an_event"]


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    ap.add_argument("--packets", type=int, default=200)
    a = ap.parse_args()
    print("%9s %4s %6s %8s %7s %6s %10s %9s" %
          ("interval", "MTU", "packet", "carried", "events", "ratio", "bytes/s", "most/evt"))
    for interval in INTERVALS:
        for mtu in MTUS:
            size, carried, events, ratio, rate, most = one(interval, mtu, a.packets)
            print("%7.1fms %4d %6d %8d %7d %6.3f %10.0f %9d" %
                  (interval * 1.25, mtu, size, carried, events, ratio, rate, most))
    return 0


if __name__ == "__main__":
    sys.exit(main())
