#!/usr/bin/env python3
"""Frames per second for a strip of addressable LEDs driven through
brindlex_pixelbuf.PixelBuf with brightness (each frame a fresh rainbow, so
every pixel is parsed, scaled and sent) by glintra_write, for a 60- and a
300-pixel strip, with the strip decoder on the pad, run by tindral-run with
a wiring file.

Two rates per strip: in board time (the program's own time.monotonic_ns;
the PWM path's wire takes 30 us a pixel plus the 3.9 ms latch gap between
frames) and in host wall time (what the simulation costs). Not a test: the
figures depend on the machine.
Usage: bench/board/leds.py [--frames N]
"""
import argparse
import json
import os
import subprocess
import sys
import tempfile
import time

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
RUN = os.path.join(os.environ.get("TINDRAL_BUILD", os.path.join(ROOT, "build")), "tindral-run")
PIXELS = (60, 300)

PROGRAM = """
import board, digitalio, glintra_write, time
from brindlex_pixelbuf import PixelBuf
from rainbowio import colorwheel

class Strip(PixelBuf):
    def __init__(self, n):
        super().__init__(n, byteorder="GRB", brightness=0.3)
        self.pin = digitalio.DigitalInOut(board.D13)
        self.pin.switch_to_output()
    def _transmit(self, buf):
        glintra_write.glintra_write(self.pin, buf)

s = Strip({n})
t = time.monotonic_ns()
for f in range({frames}):
    for i in range({n}):
        s[i] = colorwheel((i + f) & 255)
    s.show()
t = time.monotonic_ns() - t
print(t)
"""


def one(n, frames, wiring):
    start = time.monotonic()
    run = subprocess.run([RUN, "--wire", wiring, "-c", PROGRAM.format(n=n, frames=frames)],
                         capture_output=True, text=True, check=True)
    wall = time.monotonic() - start
    board_s = int(run.stdout.split()[-1]) / 1e9
    return frames / board_s, frames / wall


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    ap.add_argument("--frames", type=int, default=50)
    a = ap.parse_args()
    print("%8s %16s %16s" % ("pixels", "board frames/s", "host frames/s"))
    with tempfile.TemporaryDirectory() as tmp:
        for n in PIXELS:
            wiring = os.path.join(tmp, "wiring-%d.json" % n)
            with open(wiring, "w") as f:
                json.dump([{"part": "glintra_strip", "pad": "P1_09", "count": n}], f)
            board_fps, host_fps = one(n, a.frames, wiring)
            print("%8d %16.1f %16.1f" % (n, board_fps, host_fps))
    return 0


if __name__ == "__main__":
    sys.exit(main())
