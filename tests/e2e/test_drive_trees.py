"""The drive seen from outside: volumes our firmware makes and changes
through Python are checked with fsck.fat and read back with mtools, and trees
that mtools write are read back through our Python file objects."""
import pytest

from drive_support import (DEFAULT_TREE, PATTERN_SOURCE, assert_clean, flash_arg, mtools_tree, pattern, run_ok,
                           tool)

LONG = "A rather long file name with spaces.text"
VERY_LONG = "n" * 120 + ".dat"

# Each run is one program; after each, fsck.fat must be clean and mtools must
# see exactly the model.
RUNS = [
    [("mkdir", "d1"), ("mkdir", "d1/d2"), ("mkdir", "d1/d2/d3"), ("mkdir", "d1/d2/d3/d4"),
     ("write", "d1/d2/d3/d4/deep.bin", 5000, 1), ("write", "SHORT.TXT", 1, 2), ("write", "lower.txt", 511, 3),
     ("write", LONG, 512, 4), ("write", "Mixed Case.Py", 513, 5), ("write", "archive.tar.gz", 4096, 6),
     ("write", "café.txt", 70, 7), ("write", VERY_LONG, 9000, 8), ("write", "empty", 0, 0)],
    [("write", "big.bin", 1_400_000, 9), ("append", "lower.txt", 3000, 3)],
    [("rename", "big.bin", "d1/d2/big moved.bin"), ("rename", "d1/d2/d3", "d3 renamed"),
     ("write", "target.txt", 100, 10), ("rename", "SHORT.TXT", "target.txt"), ("remove", "archive.tar.gz"),
     ("remove", "d3 renamed/d4/deep.bin"), ("rmdir", "d3 renamed/d4")],
    [("remove", "d1/d2/big moved.bin"), ("write", "after delete.bin", 300_000, 11), ("rename", "lower.txt", "LOWER.TXT"),
     ("rmdir", "d3 renamed")],
]

FIRMWARE_HELPERS = PATTERN_SOURCE + """
import os
CHUNK = 251 * 16

def write(path, size, seed, mode):
    block = pattern(CHUNK, seed)
    with open(path, mode) as f:
        left = size
        while left > 0:
            n = min(left, CHUNK)
            assert f.write(block[:n]) == n
            left -= n
"""


def program(ops):
    lines = [FIRMWARE_HELPERS]
    for op in ops:
        kind, *args = op
        if kind in ("write", "append"):
            lines.append(f"write({args[0]!r}, {args[1]}, {args[2]}, {'wb' if kind == 'write' else 'ab'!r})")
        else:
            lines.append(f"os.{kind}(" + ", ".join(repr(a) for a in args) + ")")
    lines.append("print('done')")
    return "\n".join(lines) + "\n"


def apply(model, op):
    kind, *args = op
    if kind == "mkdir":
        model[args[0]] = None
    elif kind == "write":
        model[args[0]] = pattern(args[1], args[2])
    elif kind == "append":
        model[args[0]] += pattern(args[1], args[2])
    elif kind in ("remove", "rmdir"):
        del model[args[0]]
    elif kind == "rename":
        old, new = args
        for path in sorted(model):
            if path == old or path.startswith(old + "/"):
                model[new + path[len(old):]] = model.pop(path)


def test_trees_written_through_python_read_back_with_mtools(tmp_path):
    state = tmp_path / "state"
    run_ok(state, "pass\n", tmp_path)
    assert_clean(state, tmp_path)
    assert mtools_tree(state, tmp_path) == DEFAULT_TREE
    assert "ZINNWORTH" in tool("mlabel", "-s", "-i", flash_arg(state), "::")
    model = dict(DEFAULT_TREE)
    for i, ops in enumerate(RUNS):
        assert run_ok(state, program(ops), tmp_path) == "done\n"
        for op in ops:
            apply(model, op)
        assert_clean(state, tmp_path)
        got = mtools_tree(state, tmp_path)
        assert sorted(got) == sorted(model), f"after run {i}"
        bad = [p for p in model if got[p] != model[p]]
        assert not bad, f"after run {i}: contents differ in {bad}"


MTOOLS_TREE = {
    "docs": None, "docs/Read Me First.txt": (700, 1), "docs/nested": None, "docs/nested/deeper": None,
    "docs/nested/deeper/x.bin": (33000, 2), "UPPER.TXT": (10, 3), "lower.py": (0, 4), "two.dots.name": (512, 5),
    "large.bin": (600_000, 6), VERY_LONG: (1025, 7),
}

FIRMWARE_WALK = PATTERN_SOURCE + """
import os
CHUNK = 251 * 16

def walk(top, found):
    for name in os.listdir(top):
        path = top + "/" + name
        st = os.stat(path)
        rel = path[1:]
        if st[0] & 0x4000:
            found[rel] = None
            walk(path, found)
        else:
            found[rel] = st[6]

def same(path, size, seed):
    block = pattern(CHUNK, seed)
    with open(path, "rb") as f:
        left = size
        while left > 0:
            got = f.read(CHUNK)
            if got != block[:min(left, CHUNK)]:
                return False
            left -= len(got)
        return f.read(10) == b""

found = {}
walk("", found)
for rel in sorted(WANT):
    want = WANT[rel]
    if want is None:
        print(rel, "dir" if found.get(rel, 0) is None else "missing")
    else:
        print(rel, found.get(rel) == want[0] and same("/" + rel, want[0], want[1]))
print(sorted(set(found) - set(WANT) - set(DEFAULTS)))
"""


def test_trees_written_by_mtools_read_back_through_python(tmp_path):
    state = tmp_path / "state"
    run_ok(state, "pass\n", tmp_path)
    host = tmp_path / "host"
    for rel, spec in sorted(MTOOLS_TREE.items()):
        if spec is None:
            tool("mmd", "-i", flash_arg(state), "::/" + rel)
        else:
            src = host / rel.replace("/", "_")
            src.parent.mkdir(exist_ok=True)
            src.write_bytes(pattern(*spec))
            tool("mcopy", "-i", flash_arg(state), str(src), "::/" + rel)
    assert_clean(state, tmp_path)
    code = f"WANT = {MTOOLS_TREE!r}\nDEFAULTS = {sorted(DEFAULT_TREE)!r}\n" + FIRMWARE_WALK
    out = run_ok(state, code, tmp_path).splitlines()
    expected = [f"{rel} {'dir' if spec is None else True}" for rel, spec in sorted(MTOOLS_TREE.items())]
    assert out == expected + ["[]"]
    assert_clean(state, tmp_path)


PUT = """
import os
def put(path, text):
    with open(path, "w") as f:
        f.write(text)
"""

# Path forms: each line runs from "/" after the ones above it and must leave
# the named entry, as mtools sees it.
PATH_CASES = [
    ("open('lib/../top.txt', 'w').close()", "top.txt", b""),
    ("os.mkdir('/dir1/')", "dir1", None),
    ("os.chdir('dir1'); put('./inner.txt', 'i')", "dir1/inner.txt", b"i"),
    ("os.chdir('/dir1/..'); put('x.txt', 'x')", "x.txt", b"x"),
    ("os.mkdir('dir1/sub/'); os.chdir('dir1/sub/'); put('../up.txt', 'u')", "dir1/up.txt", b"u"),
    ("os.chdir('/dir1/./sub'); put('here.txt', 'h')", "dir1/sub/here.txt", b"h"),
    ("os.chdir('/dir1'); os.rename('up.txt', 'sub/up2.txt')", "dir1/sub/up2.txt", b"u"),
]


@pytest.mark.parametrize("code, path, content", PATH_CASES, ids=[c[1] for c in PATH_CASES])
def test_path_forms_reach_the_entry_they_name(tmp_path, code, path, content):
    state = tmp_path / "state"
    setup = PUT + "\n".join(c for c, _, _ in PATH_CASES[:PATH_CASES.index((code, path, content))])
    run_ok(state, setup + "\nos.chdir('/')\n" + code + "\n", tmp_path)
    tree = mtools_tree(state, tmp_path)
    assert path in tree and tree[path] == content
    assert_clean(state, tmp_path)


ROOT_CASES = """
import os
def attempt(what, f, *args):
    try:
        print(what, f(*args))
    except OSError as e:
        print(what, "OSError", e.args[0])
attempt("open", open, "/")
attempt("mkdir", os.mkdir, "/")
attempt("rmdir", os.rmdir, "/")
attempt("remove", os.remove, "/")
attempt("stat", os.stat, "/")
attempt("listdir", lambda p: sorted(os.listdir(p)) == sorted(os.listdir()), "/")
attempt("listdir-slash", lambda p: sorted(os.listdir(p)), "/lib/")
attempt("chdir-above-root", lambda p: (os.chdir(p), os.getcwd())[1], "/../..")
"""


def test_the_root_itself(tmp_path):
    out = run_ok(tmp_path / "state", ROOT_CASES, tmp_path).splitlines()
    assert out == [
        "open OSError 1", "mkdir OSError 17", "rmdir OSError 1", "remove OSError 1",
        "stat (16384, 0, 0, 0, 0, 0, 0, 0, 0, 0)", "listdir True", "listdir-slash []", "chdir-above-root /",
    ]
