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
report = {"peak_heap_bytes": 12345}
if "--drive" in args:
    report.update(flash_operations=70, flash_erases=9)
json.dump(report, open(stats, "w"))
if "import missing_module" in open(args[-1]).read():
    print("ImportError: no module named 'missing_module'")
    sys.exit(1)
sys.exit(subprocess.call(["/usr/bin/python3", args[-1]]))
"""


def run_fake(tmp_path, *programs):
    fake = tmp_path / "fake-run"
    fake.write_text(FAKE)
    fake.chmod(fake.stat().st_mode | stat.S_IEXEC)
    return subprocess.run([sys.executable, RUNNER, "--interpreter", str(fake), "--runs", "2", *map(str, programs)],
                          capture_output=True, text=True)


def test_reports_ratio_heap_and_geometric_mean(tmp_path):
    prog = tmp_path / "loop.py"
    prog.write_text("s = 0\nfor i in range(1000):\n    s += i\n")
    p = run_fake(tmp_path, prog)
    assert p.returncode == 0, p.stderr
    rows = {line.split()[0]: line.split() for line in p.stdout.splitlines()[1:]}
    name, ratio, spread, peak, lua, ir_py, ir_lua = rows["loop.py"]
    assert peak == "12,345"
    assert float(ratio) > 0
    assert (lua, ir_py, ir_lua) == ("-", "-", "-")
    assert "geometric" in rows


def test_lua_version_beside_a_program_adds_its_column(tmp_path):
    prog = tmp_path / "loop.py"
    prog.write_text("s = 0\nfor i in range(1000):\n    s += i\n")
    (tmp_path / "loop.lua").write_text("local s = 0\nfor i = 0, 999 do s = s + i end\n")
    p = run_fake(tmp_path, prog)
    assert p.returncode == 0, p.stderr
    rows = {line.split()[0]: line.split() for line in p.stdout.splitlines()[1:]}
    assert float(rows["loop.py"][4]) > 0
    assert any(line.startswith("geometric mean vs Lua") for line in p.stdout.splitlines())


def test_failing_program_is_reported(tmp_path):
    prog = tmp_path / "bad.py"
    prog.write_text("raise SystemExit(3)\n")
    p = subprocess.run([sys.executable, RUNNER, "--interpreter", "/usr/bin/python3", str(prog)],
                       capture_output=True, text=True)
    assert p.returncode != 0


def test_program_arguments_flash_line_and_missing_module(tmp_path):
    drive = tmp_path / "drive.py"
    drive.write_text("# bench-args: --drive :memory:\n# writes a file\nx = 1\n")
    needs = tmp_path / "needs.py"
    needs.write_text("import missing_module\n")
    p = run_fake(tmp_path, drive, needs)
    assert p.returncode == 0, p.stderr
    lines = p.stdout.splitlines()
    at = next(i for i, line in enumerate(lines) if line.startswith("drive.py"))
    assert lines[at + 1].split() == ["flash:", "70", "operations,", "9", "page", "erases"]
    assert "skipped" in next(line for line in lines if line.startswith("needs.py"))
    assert any(line.startswith("geometric") for line in lines)
