#!/usr/bin/env python3
"""The benchmark programs on the emulated Cortex-M4F, counted in instructions.

Each bench/*.py runs once on QEMU's mps2-an386 under `-icount shift=0`, where
the board's clock advances one nanosecond per instruction executed, and the
image's runner (started with --count) prints that board time at the end: the
whole run's instructions, compiling the program included. At 64 MHz with one
instruction a cycle that is the lower bound of the board's time; flash wait
states and multi-cycle instructions (loads, divisions, taken branches) add to
it. Then the image's flash and static RAM per folder, from the board build's
link. Programs that need what the machine lacks (a drive, hashlib) are listed
as skipped.

Usage: bench/board/cortex_m4.py [--board-build DIR] [PROGRAM...]
(./dev board-build first.)
"""
import argparse
import glob
import os
import re
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
BENCH = os.path.dirname(HERE)
TOP = os.path.dirname(BENCH)
BOARD_HZ = 64_000_000
BOARD_TIME = re.compile(rb"\[board time: (\d+) ms (\d+) us\]\s*$")


def steered(program):
    with open(program, encoding="utf-8") as f:
        return any(line.startswith("# bench-args:") for line in f if line.startswith("#"))


def count(image, program, timeout):
    """Instructions of one run, or the reason there is no count."""
    cmd = ["qemu-system-arm", "-M", "mps2-an386", "-icount", "shift=0", "-nographic", "-monitor", "none",
           "-serial", "none", "-semihosting-config",
           f"enable=on,target=native,arg=--count,arg={os.path.basename(program)}", "-kernel", image]
    try:
        p = subprocess.run(cmd, cwd=os.path.dirname(program), stdin=subprocess.DEVNULL, capture_output=True,
                           timeout=timeout)
    except subprocess.TimeoutExpired:
        return None, f"no end within {timeout} s"
    m = BOARD_TIME.search(p.stdout)
    if p.returncode != 0 or not m:
        lines = p.stdout.decode(errors="replace").strip().splitlines()
        return None, lines[-1] if lines else f"exit status {p.returncode}"
    return (int(m.group(1)) * 1000 + int(m.group(2))) * 1000, None


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--board-build", default=os.path.join(TOP, "build-board"))
    ap.add_argument("--timeout", type=int, default=600)
    ap.add_argument("programs", nargs="*", help="default: every bench/*.py")
    args = ap.parse_args()
    image = os.path.join(args.board_build, "tindral-qemu.elf")
    if not os.path.exists(image):
        sys.exit(f"bench: no QEMU image at {image} (./dev board-build)")
    programs = [os.path.abspath(p) for p in args.programs] or sorted(glob.glob(os.path.join(BENCH, "*.py")))
    print(f"{'program':24} {'instructions':>16} {'at 64 MHz':>10}")
    for prog in programs:
        name = os.path.basename(prog)
        if steered(prog):
            print(f"{name:24} skipped: needs runner arguments (a drive)")
            continue
        n, why = count(image, prog, args.timeout)
        if n is None:
            print(f"{name:24} skipped: {why}")
            continue
        print(f"{name:24} {n:16,} {n / BOARD_HZ:9.2f}s", flush=True)
    board_map = os.path.join(args.board_build, "tindral-board.map")
    if os.path.exists(board_map):
        print()
        sys.stdout.flush()
        subprocess.run([sys.executable, os.path.join(TOP, "tools", "board_image.py"), "--sizes-only",
                        "--map", board_map], check=True)


if __name__ == "__main__":
    main()
