"""Runs a Python program under tindral-run and answers what it printed.

The library tests build their programs from CPython-made data, run them on
the simulated board and compare the output with CPython's own answers.
"""
import os
import pathlib
import subprocess

BUILD = pathlib.Path(os.environ.get("TINDRAL_BUILD", pathlib.Path(__file__).resolve().parents[2] / "build"))
RUNNER = BUILD / "tindral-run"


def run(source, tmp_path, timeout=120):
    """The program's output lines (line ends normalised); fails on a non-zero exit."""
    prog = tmp_path / "prog.py"
    prog.write_text(source, encoding="utf-8")
    p = subprocess.run([str(RUNNER), prog.name], cwd=tmp_path, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                       stderr=subprocess.STDOUT, timeout=timeout)
    out = p.stdout.decode("utf-8", "replace").replace("\r\n", "\n")
    assert p.returncode == 0, out
    return out.splitlines()
