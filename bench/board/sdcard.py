#!/usr/bin/env python3
"""File throughput on an SD card in the simulated board's socket, as a
ratio to the SPI bus's own byte rate (clock / 8): a program writes a file
of N KB to /sd and reads it back, in chunks of 4 KB, at several SPI clocks.

Board time (the program's time.monotonic_ns, which the bus's timing
follows), so the ratio says how much of the wire the driver and the FAT
layer use: commands, tokens, busy waits, status checks and the FAT's own
sectors are the rest. Not a test: figures, never asserted.
Usage: bench/board/sdcard.py [--kb N]
"""
import argparse
import os
import subprocess
import sys
import tempfile

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
sys.path.insert(0, os.path.join(ROOT, "tests", "e2e"))

from board_repl import enter_repl, repl  # noqa: E402
from sim_board import PROMPT, SimBoard  # noqa: E402

CLOCKS = [1000000, 4000000, 8000000]
PROGRAM = ("def measure(kb, baud):\n"
           " import board, busio, sdcardio, storage, time\n"
           " spi = busio.SPI(board.SCK, board.MOSI, board.MISO)\n"
           " sd = sdcardio.SDCard(spi, board.D10, baudrate=baud)\n"
           " storage.mount(storage.VfsFat(sd), '/sd')\n"
           " chunk = bytes(range(256)) * 16\n"
           " t = time.monotonic_ns()\n"
           " with open('/sd/bench.bin', 'wb') as f:\n"
           "  for i in range(kb // 4):\n"
           "   f.write(chunk)\n"
           " w = time.monotonic_ns() - t\n"
           " buf = bytearray(4096)\n"
           " t = time.monotonic_ns()\n"
           " with open('/sd/bench.bin', 'rb') as f:\n"
           "  while f.readinto(buf):\n"
           "   pass\n"
           " r = time.monotonic_ns() - t\n"
           " storage.umount('/sd')\n"
           " sd.deinit()\n"
           " spi.deinit()\n"
           " print(w, r)\n")


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    ap.add_argument("--kb", type=int, default=256, help="file size in KB (default 256)")
    a = ap.parse_args()
    with tempfile.TemporaryDirectory() as tmp:
        image = os.path.join(tmp, "card.img")
        subprocess.run(["mkfs.fat", "-C", image, "65536"], check=True, capture_output=True)
        board = SimBoard()
        try:
            board.read_until(PROMPT)
            board.ctl.call("sd", insert=image)
            enter_repl(board, "exec(%r)" % PROGRAM)
            print("%10s %14s %14s %12s %12s" % ("clock Hz", "write B/s", "read B/s", "write/bus", "read/bus"))
            for baud in CLOCKS:
                w_ns, r_ns = (int(v) for v in repl(board, "measure(%d, %d)" % (a.kb, baud)).split())
                size = a.kb * 1024
                bus = baud / 8
                w, r = size / (w_ns / 1e9), size / (r_ns / 1e9)
                print("%10d %14.0f %14.0f %12.3f %12.3f" % (baud, w, r, w / bus, r / bus))
        finally:
            board.close()


if __name__ == "__main__":
    main()
