#!/usr/bin/env python3
"""Console scrolling on a display: lines per second that a program prints
while the console runs on a 320x240 TFT (the simulated MIPI-DCS panel over
FourWire at 24 MHz, auto-refreshed), up to the refresh that shows the last
line. Board time (the program's time.monotonic_ns); not a test: the figure
depends on the machine. Usage: bench/board/console_scroll.py [--lines N]
"""
import argparse
import json
import os
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from display_refresh import DEVICES, INIT, RUN  # noqa: E402

PROGRAM = """
import board, busio, fourwire, busdisplay, time
spi = busio.SPI(board.SCK, board.MOSI, board.MISO)
bus = fourwire.FourWire(spi, command=board.D9, chip_select=board.D10, baudrate=24000000)
d = busdisplay.BusDisplay(bus, {init}, width=320, height=240)
d.refresh()
t = time.monotonic_ns()
for i in range({lines}):
    print("line", i, "of the console's scrolling bench")
d.refresh()
print("ns", time.monotonic_ns() - t)
"""


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    ap.add_argument("--lines", type=int, default=200)
    a = ap.parse_args()
    with tempfile.TemporaryDirectory() as tmp:
        wiring = os.path.join(tmp, "wiring.json")
        with open(wiring, "w") as f:
            json.dump([DEVICES["panel"]], f)
        program = PROGRAM.format(lines=a.lines, init=INIT)
        run = subprocess.run([RUN, "--wire", wiring, "-c", program], capture_output=True, text=True, check=True)
    ns = int(run.stdout.split()[-1])
    print("%d lines in %.1f ms of board time: %.0f lines/s" % (a.lines, ns / 1e6, a.lines / (ns / 1e9)))
    return 0


if __name__ == "__main__":
    sys.exit(main())
