#!/usr/bin/env python3
"""Frames per second of a full 320x240 16-bit refresh through BusDisplay over
FourWire, run by tindral-run with the simulated MIPI-DCS TFT on the bus (or,
with --device recorder, an SPI recorder that only logs the bytes).

The bus asks for 24 MHz; the SPI controller makes the fastest clock it can at
or below that, and a transfer lasts as long as its clocks would on the wire.
Each figure is in board time (the program's time.monotonic_ns) and is set
against the bit-rate limit: 153 600 bytes a frame at the clock really made
(and at 24 MHz, 51 ms a frame). Not a test: the figures depend on the machine.
Usage: bench/board/display_refresh.py [--frames N] [--device panel|recorder]
"""
import argparse
import json
import os
import subprocess
import sys
import tempfile

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
RUN = os.path.join(os.environ.get("TINDRAL_BUILD", os.path.join(ROOT, "build")), "tindral-run")
DEVICES = {
    "panel": {"part": "panel_tft", "sck": "P0_14", "mosi": "P0_13", "cs": "P0_27", "dc": "P0_26",
              "ram_width": 320, "ram_height": 240},
    "recorder": {"part": "spi_recorder", "sck": "P0_14", "mosi": "P0_13", "cs": "P0_27", "mode": 0},
}
# The panel's wake-up (software reset, sleep out, 16-bit pixels, on); the recorder takes it as bytes.
INIT = r"b'\x01\x80\x0a\x11\x80\x0a\x3a\x01\x55\x29\x00'"
FRAME_BYTES = 320 * 240 * 2

PROGRAM = """
import board, busio, fourwire, busdisplay, displayio, time
spi = busio.SPI(board.SCK, board.MOSI, board.MISO)
bus = fourwire.FourWire(spi, command=board.D9, chip_select=board.D10, baudrate=24000000)
d = busdisplay.BusDisplay(bus, {init}, width=320, height=240, auto_refresh=False)
p = displayio.Palette(1)
p[0] = 0x3060F0
g = displayio.Group()
g.append(displayio.TileGrid(displayio.Bitmap(320, 240, 1), pixel_shader=p))
d.root_group = g
d.refresh()
t = time.monotonic_ns()
for i in range({frames}):
    p[0] = 0x3060F0 ^ (i << 3)
    d.refresh()
t = time.monotonic_ns() - t
while not spi.try_lock():
    pass
print(spi.frequency, t)
"""


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    ap.add_argument("--frames", type=int, default=5)
    ap.add_argument("--device", choices=sorted(DEVICES), default="panel")
    a = ap.parse_args()
    with tempfile.TemporaryDirectory() as tmp:
        wiring = os.path.join(tmp, "wiring.json")
        with open(wiring, "w") as f:
            json.dump([DEVICES[a.device]], f)
        program = PROGRAM.format(frames=a.frames, init=INIT)
        run = subprocess.run([RUN, "--wire", wiring, "-c", program], capture_output=True, text=True, check=True)
    clock, ns = (int(v) for v in run.stdout.split()[-2:])
    frame_s = ns / 1e9 / a.frames
    limit_s = FRAME_BYTES * 8 / clock
    print("busio.SPI.frequency %d Hz; %.1f ms a frame, %.2f frames/s" % (clock, frame_s * 1e3, 1 / frame_s))
    print("bit-rate limit at that clock %.1f ms: ratio %.2f" % (limit_s * 1e3, frame_s / limit_s))
    print("against 24 MHz (51.2 ms a frame): ratio %.2f" % (frame_s / (FRAME_BYTES * 8 / 24e6)))
    return 0


if __name__ == "__main__":
    sys.exit(main())
