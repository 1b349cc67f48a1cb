#!/usr/bin/env python3
"""Bytes per second through I2C on the simulated board: busio (the chip's
TWIM at 100 and 400 kHz) and bitbangio, each writing and reading an EEPROM
part in 32-byte transfers. Two figures per case: by the board's clock (what
a program on the board measures) and by the host's wall clock (how long a
person waits). A TWIM transfer lasts as long as its bits take on the wire;
bitbangio's pace is its busy-waits plus the cost of each pin call.

Usage: bench/board/i2c.py [--bytes N]
"""
import argparse
import os
import sys
import time

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
sys.path.insert(0, os.path.join(ROOT, "tests", "e2e"))

from i2c_bench import BB_SCL, BB_SDA, I2cBench  # noqa: E402

PROGRAM = """import board, busio, bitbangio, time
i2c = {make}
i2c.try_lock()
chunk = bytes(range(32))
back = bytearray(32)
t0 = time.monotonic_ns()
for i in range({rounds}):
    i2c.writeto(0x50, bytes([i % 8 * 32]) + chunk)
    i2c.writeto_then_readfrom(0x50, bytes([i % 8 * 32]), back)
print(time.monotonic_ns() - t0)
"""

CASES = [
    ("busio 100 kHz", "busio.I2C(board.SCL, board.SDA)", {}),
    ("busio 400 kHz", "busio.I2C(board.SCL, board.SDA, frequency=400000)", {}),
    ("bitbangio 400 kHz", "bitbangio.I2C(board.D11, board.D6)", {"scl": BB_SCL, "sda": BB_SDA}),
]


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--bytes", type=int, default=16384, help="bytes moved per case, half each way")
    args = ap.parse_args()
    rounds = max(1, args.bytes // 64)
    bench = I2cBench()
    try:
        for name, make, pads in CASES:
            bench.attach("i2c_eeprom", size=256, page=32, **pads)
            start = time.monotonic()
            board_ns = int(bench.ok(PROGRAM.format(make=make, rounds=rounds)))
            wall = time.monotonic() - start
            moved = rounds * 64
            print("%-18s %8.0f B/s by the board's clock  %8.0f B/s by the host's" %
                  (name, moved / (board_ns / 1e9), moved / wall))
            bench.ctl.call("i2c_detach", all=True)
    finally:
        bench.close()


if __name__ == "__main__":
    main()
