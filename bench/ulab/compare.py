#!/usr/bin/env python3
"""ulab's workloads three ways: on the board as arrays, on the board as the
same Python code written as loops, and under CPython with NumPy.

For each workload it prints the time per operation of each form (the
median of a few runs, timed inside the program so start-up is left out),
the loops / arrays speed-up on the board, the board / NumPy ratio, and the
board's peak collected heap for each form (tindral-run --stats).
Usage: bench/ulab/compare.py [--runs N]
"""
import argparse
import json
import os
import statistics
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
RUNNER = os.path.join(HERE, "..", "..", "build", "tindral-run")
CPYTHON = "/usr/bin/python3"

PRELUDE = """
import time
try:
    from ulab import numpy as np
except ImportError:
    import numpy as np
def timed(f, reps):
    f()
    t = time.monotonic_ns()
    for _ in range(reps):
        f()
    print((time.monotonic_ns() - t) // reps)
"""

# name: (array setup, array form, loop setup, loop form, repetitions of the array form)
LOOP_ARITH = ("out = [0.0] * len(xl)\ndef loop_arith():\n    for i in range(len(xl)):\n        v = xl[i]\n"
              "        out[i] = v * 2.5 + v / 3.0")
LOOP_SUM = "def loop_sum():\n    s = 0.0\n    for v in xl:\n        s += v\n    return s"
LOOP_FFT = """import math
xl = [-1 + 2 * i / 1023 for i in range(1024)]
def loop_fft():
    n = len(xl)
    re, im = list(xl), [0.0] * n
    j = 0
    for i in range(1, n):
        bit = n >> 1
        while j & bit:
            j ^= bit
            bit >>= 1
        j ^= bit
        if i < j:
            re[i], re[j] = re[j], re[i]
    size = 2
    while size <= n:
        half = size // 2
        for k in range(half):
            a = -2 * math.pi * k / size
            wr, wi = math.cos(a), math.sin(a)
            for s in range(k, n, size):
                t = s + half
                tr = re[t] * wr - im[t] * wi
                ti = re[t] * wi + im[t] * wr
                re[t], im[t] = re[s] - tr, im[s] - ti
                re[s] += tr
                im[s] += ti
        size *= 2
    return re, im"""
LOOP_INV = """ml = [[4.0 * (i == j) + 1.0 for j in range(8)] for i in range(8)]
def loop_inv():
    n = len(ml)
    a = [row[:] + [1.0 if i == j else 0.0 for j in range(n)] for i, row in enumerate(ml)]
    for c in range(n):
        p = max(range(c, n), key=lambda r: abs(a[r][c]))
        a[c], a[p] = a[p], a[c]
        d = a[c][c]
        a[c] = [v / d for v in a[c]]
        for r in range(n):
            if r != c:
                f = a[r][c]
                a[r] = [v - f * w for v, w in zip(a[r], a[c])]
    return [row[n:] for row in a]"""


def points(n):
    return "xl = [i / %d for i in range(%d)]" % (n - 1, n)


WORKLOADS = {
    "arith 1,000": ("x = np.linspace(0, 1, 1000)", "lambda: x * 2.5 + x / 3.0",
                    points(1000) + "\n" + LOOP_ARITH, "loop_arith", 200),
    "arith 10,000": ("x = np.linspace(0, 1, 10000)", "lambda: x * 2.5 + x / 3.0",
                     points(10000) + "\n" + LOOP_ARITH, "loop_arith", 40),
    "sum 1,000": ("x = np.linspace(0, 1, 1000)", "lambda: np.sum(x)", points(1000) + "\n" + LOOP_SUM, "loop_sum", 400),
    "sum 10,000": ("x = np.linspace(0, 1, 10000)", "lambda: np.sum(x)", points(10000) + "\n" + LOOP_SUM, "loop_sum",
                   100),
    "fft 1,024": ("x = np.linspace(-1, 1, 1024)", "lambda: np.fft.fft(x)", LOOP_FFT, "loop_fft", 40),
    "inv 8x8": ("m = np.eye(8) * 4 + np.ones((8, 8))", "lambda: np.linalg.inv(m)", LOOP_INV, "loop_inv", 400),
}


def run(cmd, source):
    with tempfile.TemporaryDirectory() as d:
        prog = os.path.join(d, "w.py")
        stats = os.path.join(d, "stats.json")
        with open(prog, "w") as f:
            f.write(source)
        argv = [cmd, "--stats", stats, prog] if cmd == RUNNER else [cmd, prog]
        p = subprocess.run(argv, capture_output=True, text=True, cwd=d)
        if p.returncode != 0:
            raise RuntimeError("%s failed: %s" % (argv[0], (p.stdout + p.stderr)[-400:]))
        heap = json.load(open(stats))["peak_heap_bytes"] if cmd == RUNNER else None
        return int(p.stdout.split()[-1]), heap


def program(setup, form, reps):
    return PRELUDE + setup + "\ntimed(%s, %d)\n" % (form, reps)


def median_run(cmd, source, runs):
    results = [run(cmd, source) for _ in range(runs)]
    return statistics.median(r[0] for r in results), results[0][1]


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--runs", type=int, default=3)
    args = ap.parse_args()
    print("| workload | board arrays (us) | board loops (us) | loops / arrays | NumPy (us) | board / NumPy |"
          " peak heap arrays | peak heap loops |")
    print("| --- | --- | --- | --- | --- | --- | --- | --- |")
    for name, (array_setup, array_form, loop_setup, loop_form, reps) in WORKLOADS.items():
        arr, heap_a = median_run(RUNNER, program(array_setup, array_form, reps), args.runs)
        loop, heap_l = median_run(RUNNER, program(loop_setup, loop_form, max(1, reps // 20)), args.runs)
        ref, _ = median_run(CPYTHON, program(array_setup, array_form, reps), args.runs)
        print("| %s | %.1f | %.1f | %.0f | %.1f | %.1f | %d | %d |" % (
            name, arr / 1e3, loop / 1e3, loop / arr, ref / 1e3, arr / ref, heap_a, heap_l))
        sys.stdout.flush()


if __name__ == "__main__":
    main()
