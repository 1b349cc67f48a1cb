"""The benchmark runner, checked with a stand-in interpreter."""
import os
import stat
import subprocess
import sys

RUNNER = os.path.join(os.path.dirname(__file__), "..", "..", "bench", "run")

FAKE = """#!/usr/bin/env python3
import json, subprocess, sys
args = sys.argv[1:]
stats = args[args.index("--stats") + 1]
json.dump({"peak_heap_bytes": 12345}, open(stats, "w"))
sys.exit(subprocess.call(["/usr/bin/python3", args[-1]]))
"""


def test_reports_ratio_heap_and_geometric_mean(tmp_path):
    fake = tmp_path / "fake-run"
    fake.write_text(FAKE)
    fake.chmod(fake.stat().st_mode | stat.S_IEXEC)
    prog = tmp_path / "loop.py"
    prog.write_text("s = 0\nfor i in range(1000):\n    s += i\n")
    p = subprocess.run([sys.executable, RUNNER, "--interpreter", str(fake), "--runs", "2", str(prog)],
                       capture_output=True, text=True)
    assert p.returncode == 0, p.stderr
    rows = {line.split()[0]: line.split() for line in p.stdout.splitlines()[1:]}
    assert rows["loop.py"][-1] == "12,345"
    assert float(rows["loop.py"][1]) > 0
    assert "geometric" in rows


def test_failing_program_is_reported(tmp_path):
    prog = tmp_path / "bad.py"
    prog.write_text("raise SystemExit(3)\n")
    p = subprocess.run([sys.executable, RUNNER, "--interpreter", "/usr/bin/python3", str(prog)],
                       capture_output=True, text=True)
    assert p.returncode != 0
