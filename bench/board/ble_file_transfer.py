#!/usr/bin/env python3
"""BLE file-transfer throughput: a file uploaded to and read back from the
simulated board over its file-transfer service by a scripted central, at
ATT MTU 23 and 247, in bytes per second of board time and as a ratio to
what the link could carry at most (4 link-layer PDUs per connection event
each way, every 30 ms, each PDU an ATT packet of MTU - 3 payload bytes).
The central is driven through the control socket, one request per packet,
so the figure is the whole path a host tool sees. Not a test: it depends on
the machine. Usage: bench/board/ble_file_transfer.py [--size BYTES]
"""
import argparse
import os
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
sys.path.insert(0, os.path.join(ROOT, "tests", "e2e"))
sys.path.insert(0, os.path.join(ROOT, "tools"))

from sim_board import PROMPT, SimBoard, boot_in_discovery_mode  # noqa: E402
from tindral_ble_files import FileTransfer  # noqa: E402

PDUS_PER_EVENT = 4
INTERVAL_S = 24 * 1.25e-3


def board_ms(board):
    return board.ctl.call("led")["now_ms"]


def measure(board, mtu, size):
    files = FileTransfer.connect(board.ctl, peer="bench%d" % mtu, address="C0:B0:00:00:%02X:01" % (mtu & 0xFF),
                                 mtu=mtu)
    data = bytes(i * 7 & 0xFF for i in range(size))
    start = board_ms(board)
    files.write("/bench.bin", data)
    mid = board_ms(board)
    back = files.read("/bench.bin")
    end = board_ms(board)
    assert back == data
    board.ctl.call("ble_peer_disconnect", name="bench%d" % mtu)
    limit = PDUS_PER_EVENT * (mtu - 3) / INTERVAL_S
    for what, ms in (("upload", mid - start), ("download", end - mid)):
        rate = size / (ms / 1000)
        print("MTU %3d %-8s %6d B in %6d ms: %7.0f B/s, %.3f of the link's %5.0f B/s"
              % (mtu, what, size, ms, rate, rate / limit, limit))


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    ap.add_argument("--size", type=int, default=8192)
    a = ap.parse_args()
    board = SimBoard()
    try:
        board.read_until(PROMPT)
        boot_in_discovery_mode(board)
        for mtu in (23, 247):
            measure(board, mtu, a.size)
    finally:
        board.close()
    return 0


if __name__ == "__main__":
    sys.exit(main())
