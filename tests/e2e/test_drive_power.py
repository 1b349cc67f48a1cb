"""Power cuts during a run of writes through Python: at a spread of points
the board stops; the next start mounts the volume, fsck.fat finds at most
what the cut interrupted, and every file closed and synced before the cut
reads back intact (through mtools and through Python)."""
import json
import shutil

import pytest

from drive_support import (DEFAULT_TREE, PATTERN_SOURCE, POWER_CUT_STATUS, fsck, mtools_tree, pattern,
                           run_ok, run_py)

# (path, size, seed); size None makes a directory. "keep.bin" is rewritten in
# place, so a cut can land in the rewrite of a page that holds older data.
STEPS = [
    ("one.bin", 700, 1), ("two.bin", 5000, 2), ("dir", None, 0), ("dir/three.bin", 12000, 3),
    ("keep.bin", 3000, 4), ("four.bin", 100, 5), ("keep.bin", 2000, 6), ("dir/five.bin", 16000, 7),
    ("six.bin", 1, 8),
]

WRITER = PATTERN_SOURCE + """
import os
for i, (path, size, seed) in enumerate(STEPS):
    if size is None:
        os.mkdir(path)
    else:
        data = pattern(size, seed)
        with open(path, "wb") as f:
            for at in range(0, size, 1500):
                f.write(data[at:at + 1500])
    os.sync()
    print("durable", i)
"""

READER = PATTERN_SOURCE + """
import os
for path, size, seed in WANT:
    with open(path, "rb") as f:
        print(path, f.read() == pattern(size, seed))
"""

# What fsck.fat may say about a cut: the interrupted file's clusters and a
# second FAT copy that lags the first.
EXPLAINED = ("fsck.fat ", "Reclaimed ", "FATs differ but appear to be intact.", "  Using first FAT.",
             "Leaving filesystem unchanged.")


def writer_code():
    return f"STEPS = {STEPS!r}\n" + WRITER


def durable_files(out):
    """The entries as the steps that reported durable left them (a later step
    wins); an entry that the interrupted step was rewriting may hold anything."""
    done = [int(line.split()[1]) for line in out.splitlines() if line.startswith("durable")]
    files = {}
    for i in done:
        path, size, seed = STEPS[i]
        files[path] = None if size is None else (size, seed)
    if len(done) < len(STEPS):
        files.pop(STEPS[len(done)][0], None)
    return done, files


@pytest.fixture(scope="module")
def made(tmp_path_factory):
    """A formatted drive, and the flash operations of the whole writing run on it."""
    tmp = tmp_path_factory.mktemp("made")
    state = tmp / "state"
    run_ok(state, "pass\n", tmp)
    trial = tmp / "trial"
    shutil.copytree(state, trial)
    stats = tmp / "stats.json"
    p = run_py(trial, writer_code(), tmp, stats=stats)
    assert p.returncode == 0, p.stderr
    assert len(durable_files(p.stdout.decode())[0]) == len(STEPS)
    return state, json.loads(stats.read_text())["flash_operations"]


def test_every_synced_file_survives_a_cut_anywhere(made, tmp_path):
    base, total = made
    assert total > 60
    cuts = sorted(set(range(0, total, max(1, total // 100))) | {total - 1})
    for cut in cuts:
        state = tmp_path / f"cut{cut}"
        shutil.copytree(base, state)
        p = run_py(state, writer_code(), tmp_path, cut_after=cut)
        assert p.returncode == POWER_CUT_STATUS, (cut, p.stderr)
        assert b"board halted: power cut" in p.stderr
        done, files = durable_files(p.stdout.decode())
        assert done == list(range(len(done))), cut

        want = [(path, *spec) for path, spec in files.items() if spec is not None]
        out = run_ok(state, f"WANT = {want!r}\n" + READER, tmp_path)
        assert out.splitlines() == [f"{path} True" for path, _, _ in want], f"cut {cut}"

        rc, report = fsck(state, tmp_path)
        summary = f"{tmp_path / 'volume.img'}: "
        odd = [line for line in report.splitlines() if line.strip() and not line.startswith((summary, *EXPLAINED))]
        assert not odd, f"cut {cut}: {report}"

        tree = mtools_tree(state, tmp_path)
        for path, content in DEFAULT_TREE.items():
            assert tree.get(path, "missing") == content, f"cut {cut}: {path}"
        for path, spec in files.items():
            assert tree.get(path, "missing") == (None if spec is None else pattern(*spec)), f"cut {cut}: {path}"


def test_a_cut_stops_the_program_at_once(tmp_path):
    state = tmp_path / "state"
    run_ok(state, "pass\n", tmp_path)
    p = run_py(state, "print('before')\nopen('x', 'w').write('y' * 5000)\nimport os\nos.sync()\nprint('after')\n",
               tmp_path, cut_after=0)
    assert p.returncode == POWER_CUT_STATUS
    assert p.stdout.decode().split() == ["before"]
    assert run_ok(state, "import os\nprint('code.py' in os.listdir())\n", tmp_path) == "True\n"
