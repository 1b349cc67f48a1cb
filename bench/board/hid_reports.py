#!/usr/bin/env python3
"""HID input reports per second from a program to the simulated host.

A code.py sends N keyboard reports as fast as send_report returns; each is
taken by the host's poll of the 1 ms interrupt endpoint. Two figures:

- board: reports per second of board time, from the host's time stamps of
  the first and last report (the poll interval bounds it at 1000);
- wall: reports per second between the program's "go" and "done" as the
  console shows them (the host's and the socket's own cost included).

Measured, never asserted. Wall time: run it on a quiet machine.
Usage: bench/board/hid_reports.py [--reports N]
"""
import argparse
import os
import sys
import time

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
sys.path.insert(0, os.path.join(ROOT, "tests", "e2e"))
sys.path.insert(0, os.path.join(ROOT, "tools"))

from sim_board import SimBoard, PROMPT  # noqa: E402

PROGRAM = """import supervisor, time, usb_hid
while not supervisor.runtime.usb_connected:
    time.sleep(0.01)
kbd = usb_hid.devices[0]
press, release = bytes([0, 0, 4, 0, 0, 0, 0, 0]), bytes(8)
print("go")
for i in range(%d):
    kbd.send_report(press if i & 1 == 0 else release)
print("done")
"""


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    ap.add_argument("--reports", type=int, default=2000)
    n = ap.parse_args().reports
    board = SimBoard()
    try:
        board.read_until(PROMPT)
        board.put_files({"code.py": PROGRAM % n})
        board.enumerate()
        board.read_until(b"go\r\n", timeout=120)
        start = time.monotonic()
        board.read_until(b"done\r\n", timeout=600)
        wall = time.monotonic() - start
        times = []
        while len(times) < n:
            reports = board.ctl.call("hid_input_reports")["reports"]
            if not reports:
                break
            times += [r["t_ms"] for r in reports]
        span_s = (times[-1] - times[0]) / 1000 if len(times) > 1 else 0
        print("reports taken by the host: %d of %d" % (len(times), n))
        if span_s > 0:
            print("board: %.0f reports/s" % ((len(times) - 1) / span_s))
        print("wall:  %.0f reports/s" % (n / wall))
    finally:
        board.close()


if __name__ == "__main__":
    main()
