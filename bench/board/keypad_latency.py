#!/usr/bin/env python3
"""The time from a key press to its keypad event, on the simulated board.

A code.py scans a button on A5 with keypad.Keys (the default 20 ms interval,
debounce threshold 1) and takes events from the queue in a loop; the bench
presses and releases the button through the control socket. The figure is
from the contact's edge on the pad to the program's time.monotonic_ns() when
get() handed it the event (board time at both ends): half a scan interval
on average, plus the wait for the loop to come round. Medians over the
rounds, with the spread.

Usage: bench/board/keypad_latency.py [--rounds N] [--interval S]
"""
import argparse
import os
import statistics
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
sys.path.insert(0, os.path.join(ROOT, "tests", "e2e"))
sys.path.insert(0, os.path.join(ROOT, "tools"))

from sim_board import PROMPT, SimBoard  # noqa: E402
from tindral_drive import Drive  # noqa: E402

PROGRAM = """import board, keypad, time
k = keypad.Keys((board.A5,), value_when_pressed=False, interval=%r)
seen = []
print("ready")
while len(seen) < %d:
    e = k.events.get()
    if e:
        seen.append(time.monotonic_ns())
        print("event", len(seen))
print("seen", seen)
"""


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    ap.add_argument("--rounds", type=int, default=40)
    ap.add_argument("--interval", type=float, default=0.020)
    a = ap.parse_args()
    board = SimBoard()
    try:
        board.read_until(PROMPT)
        button = board.ctl.attach("button", pad="P0_03", to="low")["id"]
        board.ctl.call("usb_attach")
        board.ctl.call("usb_enumerate", timeout_ms=60000)
        Drive(board.ctl).copy_in({"code.py": (PROGRAM % (a.interval, a.rounds)).encode()})
        board.read_until(b"ready\r\n")
        edges = []
        for i in range(a.rounds):
            board.ctl.part(button, pressed=i % 2 == 0)
            edges.append(board.ctl.pads_read("P0_03")["last_change_ms"])
            board.read_until(b"event %d\r\n" % (i + 1))
        out = board.read_until(PROMPT)
        seen = out[out.index(b"seen [") + 6:]
        seen = [int(v) for v in seen[:seen.index(b"]")].split(b",")]
        latency_ms = [s / 1e6 - e for s, e in zip(seen, edges)]
        print("key press to keypad event (interval %g s): median %.2f ms board time (min %.2f, max %.2f, "
              "stdev %.2f) over %d edges" % (a.interval, statistics.median(latency_ms), min(latency_ms),
                                              max(latency_ms), statistics.pstdev(latency_ms), len(latency_ms)))
    finally:
        board.close()


if __name__ == "__main__":
    main()
