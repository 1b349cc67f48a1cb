#!/usr/bin/env python3
"""Runs a chosen part of tests/py on QEMU's Cortex-M4F and on the host.

Each program of corpus.txt runs under the host's tindral-run and under the
board image on qemu-system-arm (mps2-an386, semihosting), both from the
program's folder; the output (line ends as LF) and the exit status must be
the same. The programs of tests/py/gc_stress.txt run the same way under the
collect-on-every-allocation variants of both. Programs that steer the
runner (`# tindral-run:`) or are skipped (`# skip:`) are left out. This
checks what only the real instruction set shows: the unwinding, the
register scan, alignment and single-precision arithmetic. corpus.txt may
leave programs out ("-PATH"), each with its reason.
"""
import argparse
import concurrent.futures
import difflib
import os
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
PY_TESTS = os.path.join(os.path.dirname(HERE), "py")


def listed(path):
    with open(path, encoding="utf-8") as f:
        return [line.strip() for line in f if line.strip() and not line.startswith("#")]


def chosen(entries, left_out):
    """The programs named by entries (folders or files), but those left out."""
    return [p for p in programs(entries) if os.path.relpath(p, PY_TESTS) not in left_out]


def steered(program):
    with open(program, encoding="utf-8", errors="replace") as f:
        for line in f:
            if not line.startswith("#"):
                return False
            if line[1:].strip().startswith(("tindral-run:", "skip:")):
                return True
    return False


def programs(entries):
    found = []
    for entry in entries:
        path = os.path.join(PY_TESTS, entry)
        if os.path.isdir(path):
            names = sorted(n for n in os.listdir(path) if n.endswith(".py") and not n.startswith("_"))
            found += [os.path.join(path, n) for n in names]
        else:
            found.append(path)
    return [p for p in found if not steered(p)]


def run(cmd, cwd, timeout):
    try:
        p = subprocess.run(cmd, cwd=cwd, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                           stderr=subprocess.STDOUT, timeout=timeout)
        return p.returncode, p.stdout.replace(b"\r\n", b"\n")
    except subprocess.TimeoutExpired as e:
        return None, (e.stdout or b"") + b"\n[timed out after %d s]\n" % timeout


def qemu_command(image, name):
    return ["qemu-system-arm", "-M", "mps2-an386", "-nographic", "-monitor", "none", "-serial", "none",
            "-semihosting-config", f"enable=on,target=native,arg={name}", "-kernel", image]


def compare(program, host, image, timeout):
    """None when both runs agree, else the report."""
    cwd, name = os.path.split(program)
    want = run([host, name], cwd, timeout)
    got = run(qemu_command(image, name), cwd, timeout)
    if want == got:
        return None
    rel = os.path.relpath(program, PY_TESTS)
    diff = difflib.unified_diff(want[1].decode("utf-8", "replace").splitlines(True),
                                got[1].decode("utf-8", "replace").splitlines(True),
                                fromfile=f"host (exit status {want[0]})", tofile=f"qemu (exit status {got[0]})")
    return f"FAIL {rel} ({os.path.basename(image)})\n" + "".join(diff)


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--host-build", required=True, type=os.path.abspath, help="the host build folder (tindral-run)")
    ap.add_argument("--board-build", required=True, type=os.path.abspath,
                    help="the board build folder (tindral-qemu.elf)")
    ap.add_argument("--jobs", type=int, default=os.cpu_count())
    ap.add_argument("--timeout", type=int, default=120)
    args = ap.parse_args()
    corpus = listed(os.path.join(HERE, "corpus.txt"))
    left_out = {e[1:] for e in corpus if e.startswith("-")}
    corpus = [e for e in corpus if not e.startswith("-")]
    runs = [(p, os.path.join(args.host_build, "tindral-run"), os.path.join(args.board_build, "tindral-qemu.elf"))
            for p in chosen(corpus, left_out)]
    runs += [(p, os.path.join(args.host_build, "tests", "py", "tindral-run-gc-stress"),
              os.path.join(args.board_build, "tindral-qemu-gc-stress.elf"))
             for p in chosen(listed(os.path.join(PY_TESTS, "gc_stress.txt")), left_out)]
    with concurrent.futures.ThreadPoolExecutor(max_workers=args.jobs) as pool:
        reports = [r for r in pool.map(lambda r: compare(*r, args.timeout), runs) if r]
    for r in reports:
        sys.stdout.write(r)
    print(f"qemu: {len(runs) - len(reports)} of {len(runs)} runs print the same on the emulated Cortex-M4F")
    return 1 if reports else 0


if __name__ == "__main__":
    sys.exit(main())
