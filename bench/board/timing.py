#!/usr/bin/env python3
"""The simulated board's own timings, as a person at a computer sees them:

- power-on (first plug-in on a blank flash, which formats the drive) and a
  reset, each until "code.py output:", with the start-up window that the
  board waits for a safe-mode press shown apart;
- a host's write of code.py over the USB drive until the new program's
  output, with the auto-reload debounce shown apart;
- a host copy of a file onto the drive: the rate of the block writes that
  carry it (the host's own filesystem work, done by mtools on a local image,
  left out), against the rate at which the same host reads the disk's blocks
  back (the drive path with no filesystem or flash programming in it).

Medians over a few rounds; wall time, so run it on a quiet machine.
Usage: bench/board/timing.py [--rounds N]
"""
import argparse
import os
import statistics
import sys
import tempfile
import time

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
sys.path.insert(0, os.path.join(ROOT, "tests", "e2e"))
sys.path.insert(0, os.path.join(ROOT, "tools"))

from sim_board import SimBoard  # noqa: E402
from tindral_drive import Drive  # noqa: E402

MARK = b"code.py output:"
SAFE_MODE_WINDOW_S = 1.0
RELOAD_DEBOUNCE_S = 0.75


def until(board, marker, start):
    board.read_until(marker, timeout=60)
    return time.monotonic() - start


def with_file(drive, disk, payload):
    """The disk image with payload copied in as blob.bin, made on the host."""
    with tempfile.TemporaryDirectory() as tmp:
        image, local = os.path.join(tmp, "disk.img"), os.path.join(tmp, "blob.bin")
        with open(image, "wb") as f:
            f.write(disk)
        with open(local, "wb") as f:
            f.write(payload)
        drive._mtools(image, "mcopy", local, "::blob.bin")
        with open(image, "rb") as f:
            return f.read()


def round_trip():
    start = time.monotonic()
    board = SimBoard()
    try:
        power_on = until(board, MARK, start)
        board.read_until(b"Code done running.")
        start = time.monotonic()
        board.reset()
        reset = until(board, MARK, start)
        board.read_until(b"Code done running.")
        drive = Drive(board.ctl)
        drive.plug_in()
        board.drain()
        drive.copy_in({"code.py": b"print('edited')\n"})
        start = time.monotonic()
        rerun = until(board, b"edited", start)
        start = time.monotonic()
        old = drive.read_disk()
        read_rate = len(old) / (time.monotonic() - start)
        new = with_file(drive, old, os.urandom(512 * 1024))
        start = time.monotonic()
        blocks = drive.write_changes(old, new)
        write_rate = blocks * 512 / (time.monotonic() - start)
        return power_on, reset, rerun, write_rate, read_rate
    finally:
        board.close()


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--rounds", type=int, default=3)
    rounds = [round_trip() for _ in range(ap.parse_args().rounds)]
    med = [statistics.median(r[i] for r in rounds) for i in range(5)]
    print("power-on to %r: %.2f s (%.2f s beyond the %.1f s safe-mode window)"
          % (MARK.decode(), med[0], med[0] - SAFE_MODE_WINDOW_S, SAFE_MODE_WINDOW_S))
    print("reset to %r: %.2f s (%.2f s beyond the window)" % (MARK.decode(), med[1], med[1] - SAFE_MODE_WINDOW_S))
    print("host write of code.py to its new output: %.2f s (%.2f s beyond the %.2f s debounce)"
          % (med[2], med[2] - RELOAD_DEBOUNCE_S, RELOAD_DEBOUNCE_S))
    print("host block writes of a copied file: %.0f KB/s; host block reads: %.0f KB/s; ratio %.2f"
          % (med[3] / 1024, med[4] / 1024, med[3] / med[4]))


if __name__ == "__main__":
    main()
