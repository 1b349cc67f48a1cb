#!/usr/bin/env python3
"""Console echo latency over Bluetooth LE on the simulated board.

A paired central (tools/tindral_ble_console.py's) at the REPL types one
character at a time, each after the echo of the one before. The figure is
board time from a keystroke's write arriving at the board to the
notification that carries its echo leaving the board's host, both read from
the air's wire log with tshark, so the control socket's polling is not in
it. Both ends are connection events of the link, so the figure counts in
connection intervals. Medians over the rounds with the spread;
not a test: the figure depends on the machine.

Usage: bench/board/ble_console_echo.py [--rounds N] [--interval UNITS]
"""
import argparse
import os
import statistics
import subprocess
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
sys.path.insert(0, os.path.join(ROOT, "tests", "e2e"))
sys.path.insert(0, os.path.join(ROOT, "tools"))

from ble_console_rig import ble_board, open_console  # noqa: E402
from sim_board import PROMPT  # noqa: E402

WRITE_COMMAND, NOTIFICATION = 0x52, 0x1B


def air_log(path):
    """[(board seconds, opcode, handle, value bytes)] of the log's writes and notifications."""
    out = subprocess.run(["tshark", "-r", path, "-Y", "btatt.opcode == 0x52 || btatt.opcode == 0x1b",
                          "-T", "fields", "-e", "frame.time_relative", "-e", "btatt.opcode", "-e", "btatt.handle",
                          "-e", "btatt.value"], capture_output=True, text=True, check=True).stdout
    rows = []
    for line in out.splitlines():
        t, op, handle, value = (line.split("\t") + [""])[:4]
        rows.append((float(t), int(op, 16), int(handle, 16), bytes.fromhex(value.replace(":", ""))))
    return rows


def latencies(rows, rx, tx, typed):
    """For each typed byte, from its write's arrival to the first notification holding its echo."""
    out = []
    for key in typed:
        at = next(i for i, r in enumerate(rows) if r[1] == WRITE_COMMAND and r[2] == rx and r[3] == bytes([key]))
        sent = next(r[0] for r in rows[at:] if r[1] == NOTIFICATION and r[2] == tx and bytes([key]) in r[3])
        out.append(sent - rows[at][0])
        rows = rows[at + 1:]
    return out


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    ap.add_argument("--rounds", type=int, default=40)
    ap.add_argument("--interval", type=int, default=24, help="the connection interval in 1.25 ms units")
    a = ap.parse_args()
    board = ble_board()
    try:
        board.read_until(PROMPT)
        console, ble = open_console(board, interval=a.interval)
        console.write(b"\r")
        ble.read_until(b">>> ")
        typed = bytes(b"abcdefghijklmnopqrstuvwxyz"[i % 26] for i in range(a.rounds))
        for key in typed:
            console.write(bytes([key]))
            ble.read_until(bytes([key]))
        console.write(b"\x03")
        ble.read_until(b">>> ")
        ms = [s * 1000 for s in latencies(air_log(board.ctl.call("ble_air")["btsnoop"]), console.rx, console.tx, typed)]
    finally:
        board.close()
    print("echo over BLE, %d keystrokes at a %.2f ms connection interval: median %.2f ms of board time "
          "(%.2f..%.2f), MTU %d" % (len(ms), a.interval * 1.25, statistics.median(ms), min(ms), max(ms),
                                    console.payload + 3))
    return 0


if __name__ == "__main__":
    sys.exit(main())
