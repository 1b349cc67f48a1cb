#!/usr/bin/env python3
"""The time from a GPIO edge to a program reading it, on the simulated board.

A code.py waits in a loop on DigitalInOut(board.A5).value; the bench drives
A5 through the control socket, alternately high and low, and the program
answers each edge on D13. Two figures, medians over the rounds:

- board: from the edge's time stamp on the pad to the program's
  time.monotonic_ns() when its read saw it (board time, both ends);
- round trip: from the control request that drives A5 until the socket
  reads D13's answer (wall time, the socket's own cost included).

Wall time: run it on a quiet machine.
Usage: bench/board/gpio_edge.py [--rounds N]
"""
import argparse
import os
import statistics
import sys
import time

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
sys.path.insert(0, os.path.join(ROOT, "tests", "e2e"))
sys.path.insert(0, os.path.join(ROOT, "tools"))

from sim_board import PROMPT, SimBoard  # noqa: E402
from tindral_drive import Drive  # noqa: E402

PROGRAM = """import board, digitalio, time
inp = digitalio.DigitalInOut(board.A5)
out = digitalio.DigitalInOut(board.D13)
out.switch_to_output(False)
seen = []
level = False
print("ready")
for i in range(%d):
    while inp.value == level:
        pass
    seen.append(time.monotonic_ns())
    level = not level
    out.value = level
print("seen", seen)
"""


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    ap.add_argument("--rounds", type=int, default=50)
    rounds = ap.parse_args().rounds
    board = SimBoard()
    try:
        board.read_until(PROMPT)
        board.ctl.call("usb_attach")
        board.ctl.call("usb_enumerate", timeout_ms=60000)
        Drive(board.ctl).copy_in({"code.py": (PROGRAM % rounds).encode()})
        board.read_until(b"ready\r\n")
        edges, trips = [], []
        for i in range(rounds):
            level = i % 2 == 0
            start = time.monotonic()
            board.ctl.pads_drive("P0_03", "high" if level else "low", by="bench")
            edges.append(board.ctl.pads_read("P0_03")["last_change_ms"])
            while board.ctl.pads_level("P1_09") != level:
                pass
            trips.append(time.monotonic() - start)
        out = board.read_until(PROMPT)
        seen = out[out.index(b"seen [") + 6:]
        seen = [int(v) for v in seen[:seen.index(b"]")].split(b",")]
        latency_us = [(s / 1e6 - e) * 1000 for s, e in zip(seen, edges)]
        print("GPIO edge to DigitalInOut read: median %.1f us board time (min %.1f, max %.1f); "
              "control socket round trip %.2f ms" % (statistics.median(latency_us), min(latency_us),
                                                   max(latency_us), statistics.median(trips) * 1000))
    finally:
        board.close()


if __name__ == "__main__":
    main()
