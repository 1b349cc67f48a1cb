"""The runner's --stats report: the heap's peak (not its use at exit) and the
flash counters of a run on the drive."""
import json
import os
import subprocess

BUILD = os.environ.get("TINDRAL_BUILD", os.path.join(os.path.dirname(__file__), "..", "..", "build"))
RUN = os.path.join(BUILD, "tindral-run")
BOARD_HEAP = 192 * 1024


def stats_of(tmp_path, code, *args):
    (tmp_path / "prog.py").write_text(code)
    stats = tmp_path / "stats.json"
    p = subprocess.run([RUN, "--stats", str(stats), *args, "prog.py"], cwd=tmp_path, stdin=subprocess.DEVNULL,
                       capture_output=True, timeout=120)
    assert p.returncode == 0, p.stdout + p.stderr
    return json.loads(stats.read_text())


def test_peak_heap_counts_memory_freed_before_exit(tmp_path):
    small = stats_of(tmp_path, "x = 1\n")["peak_heap_bytes"]
    big = stats_of(tmp_path, "import gc\nb = bytearray(60000)\nb = None\ngc.collect()\n")["peak_heap_bytes"]
    assert small < 60000 <= big < BOARD_HEAP


def test_drive_stats_count_erases_apart(tmp_path):
    empty = stats_of(tmp_path, "x = 1\n", "--drive", ":memory:")
    code = "b = bytes(4096)\nwith open('f.bin', 'wb') as f:\n    for i in range(64):\n        f.write(b)\n"
    written = stats_of(tmp_path, code, "--drive", ":memory:")
    for s in (empty, written):
        assert 0 < s["flash_erases"] < s["flash_operations"]
    assert written["flash_erases"] > empty["flash_erases"]
    assert written["flash_operations"] - written["flash_erases"] > empty["flash_operations"] - empty["flash_erases"]
