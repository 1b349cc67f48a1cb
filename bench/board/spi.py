#!/usr/bin/env python3
"""Bytes per second through SPI on the simulated bus: busio.SPI at several
clock rates and bitbangio.SPI, each through a loopback plug (D5 to D6, D9
the clock), run by tindral-run with a wiring file.

Two rates per case: in board time (the program's own time.monotonic_ns,
which the wire's timing follows: a hardware transfer completes when its
last clock would have) and in host wall time (what the simulation costs).
Not a test: the figures depend on the machine.
Usage: bench/board/spi.py [--bytes N] [--rounds N]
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
WIRING = [{"part": "spi_loopback", "mosi": "P1_08", "miso": "P0_07"}]
CASES = [("busio", 1000000), ("busio", 8000000), ("bitbangio", 100000), ("bitbangio", 1000000)]

PROGRAM = """
import board, busio, bitbangio, time
spi = {kind}.SPI(board.D9, board.D5, board.D6)
spi.try_lock()
spi.configure(baudrate={baud})
out = bytes(range(256)) * ({n} // 256)
back = bytearray(len(out))
t = time.monotonic_ns()
for i in range({rounds}):
    spi.write_readinto(out, back)
t = time.monotonic_ns() - t
assert back == out
print(t)
"""


def one(kind, baud, n, rounds, wiring):
    program = PROGRAM.format(kind=kind, baud=baud, n=n, rounds=rounds)
    start = time.monotonic()
    run = subprocess.run([RUN, "--wire", wiring, "-c", program], capture_output=True, text=True, check=True)
    wall = time.monotonic() - start
    board_s = int(run.stdout.split()[-1]) / 1e9
    moved = n // 256 * 256 * rounds
    return moved / board_s, moved / wall


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    ap.add_argument("--bytes", type=int, default=4096)
    ap.add_argument("--rounds", type=int, default=4)
    a = ap.parse_args()
    with tempfile.TemporaryDirectory() as tmp:
        wiring = os.path.join(tmp, "wiring.json")
        with open(wiring, "w") as f:
            json.dump(WIRING, f)
        print("%-10s %9s %16s %16s" % ("bus", "clock Hz", "board bytes/s", "host bytes/s"))
        for kind, baud in CASES:
            board_rate, host_rate = one(kind, baud, a.bytes, a.rounds, wiring)
            print("%-10s %9d %16.0f %16.0f" % (kind, baud, board_rate, host_rate))
    return 0


if __name__ == "__main__":
    sys.exit(main())
