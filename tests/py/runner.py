#!/usr/bin/env python3
"""Runs one Python test program under Tindral and checks its output.

The expectation is the file's neighbour NAME.py.exp when it exists (where
Tindral deliberately differs from CPython); otherwise it is what CPython 3.11
prints for the same program, so the two implementations are compared directly.

A program may start with comment lines that steer the run:
    # tindral-run: ARGS     extra arguments for the interpreter runner
    # skip: REASON          the test is reported as skipped (exit 77)
"""
import argparse
import difflib
import os
import shlex
import subprocess
import sys

SKIP_EXIT = 77
CPYTHON = "/usr/bin/python3"


def directives(path):
    found = {}
    with open(path, encoding="utf-8", errors="replace") as f:
        for line in f:
            if not line.startswith("#"):
                break
            key, sep, value = line[1:].strip().partition(":")
            if sep:
                found[key.strip()] = value.strip()
    return found


def run(cmd, cwd, timeout):
    try:
        p = subprocess.run(cmd, cwd=cwd, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                           stderr=subprocess.STDOUT, timeout=timeout)
        return p.returncode, p.stdout
    except subprocess.TimeoutExpired as e:
        return None, (e.stdout or b"") + b"\n[timed out after %d s]\n" % timeout


def expected_output(path, timeout):
    exp = path + ".exp"
    if os.path.exists(exp):
        with open(exp, "rb") as f:
            return f.read(), exp
    env = dict(os.environ, PYTHONHASHSEED="0", PYTHONIOENCODING="utf-8")
    p = subprocess.run([CPYTHON, os.path.basename(path)], cwd=os.path.dirname(path) or ".",
                       stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                       timeout=timeout, env=env)
    if p.returncode != 0:
        sys.stderr.write(p.stderr.decode("utf-8", "replace"))
        raise SystemExit(f"CPython failed on {path}: a CPython-compared test must run cleanly there")
    return p.stdout, "CPython 3.11"


def main():
    ap = argparse.ArgumentParser(description=__doc__)
    ap.add_argument("--interpreter", required=True, help="the tindral-run program (or a stand-in)")
    ap.add_argument("--timeout", type=int, default=60)
    ap.add_argument("program")
    args = ap.parse_args()

    path = os.path.abspath(args.program)
    d = directives(path)
    if "skip" in d:
        print(f"skipped: {d['skip']}")
        return SKIP_EXIT
    want, source = expected_output(path, args.timeout)
    cmd = [args.interpreter, *shlex.split(d.get("tindral-run", "")), os.path.basename(path)]
    status, got = run(cmd, os.path.dirname(path), args.timeout)
    got = got.replace(b"\r\n", b"\n")
    # Against CPython the program must also end cleanly; an expectation file
    # may record a traceback, so there the output alone decides.
    status_ok = status == 0 if source == "CPython 3.11" else status is not None
    if got == want and status_ok:
        return 0
    print(f"FAIL {args.program}: output differs from {source} (exit status {status})")
    diff = difflib.unified_diff(want.decode("utf-8", "replace").splitlines(True),
                                got.decode("utf-8", "replace").splitlines(True),
                                fromfile=f"expected ({source})", tofile="tindral")
    sys.stdout.writelines(diff)
    return 1


if __name__ == "__main__":
    sys.exit(main())
