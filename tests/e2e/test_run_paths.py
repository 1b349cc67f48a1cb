"""tindral-run as a host program: the file the user names (absolute, with
"..", elsewhere), imports from that file's directory, sys.argv, LF line ends
to a pipe and CR LF on a terminal, a missing file's message, and the sizes
--heap and --pystack can take. CPython 3.11 running the same file is the
oracle where the two agree."""
import os
import pty
import subprocess
import tty

import pytest

BUILD = os.environ.get("TINDRAL_BUILD", os.path.join(os.path.dirname(__file__), "..", "..", "build"))
RUN = os.path.abspath(os.path.join(BUILD, "tindral-run"))
CPYTHON = "/usr/bin/python3"

PROGRAM = """import sys
import helper
print(sys.argv)
print(helper.WHERE)
for line in ["one", "two"]:
    print(line)
"""


def run(args, cwd, **kw):
    return subprocess.run(args, cwd=cwd, stdin=subprocess.DEVNULL, capture_output=True, timeout=60, **kw)


@pytest.fixture
def tree(tmp_path):
    """prog.py and its helper module in tmp/app; tmp/work, the current directory, holds a decoy helper."""
    app = tmp_path / "app"
    work = tmp_path / "work"
    app.mkdir()
    work.mkdir()
    (app / "prog.py").write_text(PROGRAM)
    (app / "helper.py").write_text("WHERE = 'beside the program'\n")
    (work / "helper.py").write_text("WHERE = 'in the current directory'\n")
    return tmp_path


@pytest.mark.parametrize("how", ["absolute", "dotdot", "relative", "dotdot-absolute"])
def test_runs_the_named_file_and_imports_from_its_directory(tree, how):
    path = {"absolute": str(tree / "app" / "prog.py"), "dotdot": "../app/prog.py",
            "relative": "sub/../../app/prog.py", "dotdot-absolute": str(tree / "work" / ".." / "app" / "prog.py")}[how]
    (tree / "work" / "sub").mkdir()
    args = [path, "first", "--second", "third arg"]
    want = run([CPYTHON, *args], tree / "work")
    got = run([RUN, *args], tree / "work")
    assert want.returncode == 0, want.stderr
    assert (got.returncode, got.stdout) == (0, want.stdout), got.stderr
    assert b"beside the program" in got.stdout


def test_c_string_argv_and_imports_from_the_current_directory(tree):
    code = "import sys, helper; print(sys.argv, helper.WHERE)"
    want = run([CPYTHON, "-c", code, "a", "b"], tree / "work")
    got = run([RUN, "-c", code, "a", "b"], tree / "work")
    assert (got.returncode, got.stdout) == (0, want.stdout), got.stderr


LINE_ENDS = [
    "print('a')\nprint('b', end='')\n",
    "print('a\\rb')\nprint('progress', end='\\r')\n",
    "print('x' * 3000)\nprint()\nprint('', end='\\r')\nprint('', end='\\n')\n",
    "import sys\nsys.stdout.write('w\\n\\n')\nraise SystemExit(0)\n",
]


@pytest.mark.parametrize("code", LINE_ENDS)
def test_a_pipe_gets_lf_as_from_cpython(tmp_path, code):
    (tmp_path / "p.py").write_text(code)
    want = run([CPYTHON, "p.py"], tmp_path)
    got = run([RUN, "p.py"], tmp_path)
    assert (got.returncode, got.stdout) == (0, want.stdout)


def test_a_file_gets_lf(tmp_path):
    (tmp_path / "p.py").write_text("print('one')\nprint('two')\n")
    with open(tmp_path / "out.txt", "wb") as out:
        subprocess.run([RUN, "p.py"], cwd=tmp_path, stdin=subprocess.DEVNULL, stdout=out, timeout=60, check=True)
    assert (tmp_path / "out.txt").read_bytes() == b"one\ntwo\n"


def test_a_terminal_keeps_the_consoles_crlf(tmp_path):
    (tmp_path / "p.py").write_text("print('one')\nprint('two')\n")
    pid, fd = pty.fork()
    if pid == 0:
        tty.setraw(1)  # the bytes as the runner writes them, without the terminal's own LF to CR LF
        os.chdir(tmp_path)
        os.execv(RUN, [RUN, "p.py"])
    out = b""
    while True:
        try:
            chunk = os.read(fd, 4096)
        except OSError:
            break
        if not chunk:
            break
        out += chunk
    os.waitpid(pid, 0)
    os.close(fd)
    assert out == b"one\r\ntwo\r\n"


@pytest.mark.parametrize("name,reason", [("missing.py", "[Errno 2] No such file or directory"),
                                         ("/nonexistent/dir/prog.py", "[Errno 2] No such file or directory"),
                                         ("adir", "[Errno 21] Is a directory")])
def test_a_file_that_cannot_run_is_named(tmp_path, name, reason):
    (tmp_path / "adir").mkdir()
    got = run([RUN, name, "arg"], tmp_path)
    # CPython's words and status for a file it cannot open.
    assert (got.returncode, got.stdout) == (2, b"")
    assert got.stderr.decode() == "tindral-run: can't open file '%s': %s\n" % (name, reason)


SIZES = [
    (["--heap", "10000000"], "--heap: 10000000 bytes do not fit"),
    (["--heap", "4000000000"], "--heap: 4000000000 bytes do not fit"),
    (["--pystack", "10000000"], "--pystack: 10000000 bytes do not fit"),
    (["--heap", "16"], "--heap: the heap needs at least 128 bytes"),
    (["--heap", "127"], "--heap: the heap needs at least 128 bytes"),
]


@pytest.mark.parametrize("args,message", SIZES)
def test_sizes_that_cannot_work_are_refused(tmp_path, args, message):
    (tmp_path / "p.py").write_text("print(sum(range(10)))\n")
    got = run([RUN, *args, "p.py"], tmp_path)
    assert got.returncode == 2
    assert got.stdout == b""
    assert got.stderr.decode().startswith("tindral-run: " + message)


@pytest.mark.parametrize("args", [["--heap", "128"], ["--heap", "150000"], ["--pystack", "1"], ["--pystack", "100000"]])
def test_sizes_that_fit_run(tmp_path, args):
    (tmp_path / "p.py").write_text("x = [str(i) for i in range(50)]\nprint(len(''.join(x)))\n")
    got = run([RUN, *args, "p.py"], tmp_path)
    if args == ["--pystack", "1"]:
        assert b"RuntimeError: pystack exhausted" in got.stdout  # where the board raises it
        return
    assert (got.returncode, got.stdout) == (0, b"90\n"), got.stdout + got.stderr


def test_a_heap_given_is_the_heap_used(tmp_path):
    # The board's RAM can give 150000 bytes at once: the heap is that size, not a fallback's.
    (tmp_path / "p.py").write_text("import gc\ngc.collect()\nprint(gc.mem_free() + gc.mem_alloc() > 140000)\n")
    got = run([RUN, "--heap", "150000", "p.py"], tmp_path)
    assert (got.returncode, got.stdout) == (0, b"True\n"), got.stdout + got.stderr


FILES = """import os
with open("data.txt", "w") as f:
    f.write("line 1\\nline 2\\n")
with open("data.txt", "a") as f:
    print(f.write("more\\n"))
for line in open("data.txt"):
    print(repr(line))
with open("data.bin", "wb") as f:
    f.write(bytes(range(10)))
with open("data.bin", "rb") as f:
    f.seek(3)
    print(f.read(4), f.tell())
with open("data.txt", "r+") as f:
    f.write("LINE")
print(open("data.txt").read())
print(sorted(os.listdir()), sorted(os.listdir(".")))
os.mkdir("sub")
os.chdir("sub")
with open("inner.txt", "w") as f:
    f.write("x" * 5)
print(os.listdir(), os.stat("inner.txt")[6], os.stat("inner.txt")[0] & 0o170000 == 0o100000)
os.chdir("..")
os.rename("sub/inner.txt", "moved.txt")
os.rmdir("sub")
print(open("moved.txt").read())
os.remove("moved.txt")
for bad in ["missing.txt", "data.txt/x"]:
    try:
        open(bad)
    except OSError as e:
        print("OSError", e.errno)
for op in [lambda: os.rmdir("nonexistent"), lambda: os.mkdir("data.bin"), lambda: os.remove("nonexistent")]:
    try:
        op()
    except OSError as e:
        print("OSError", e.errno)
try:
    open("data.txt", "rw")
except ValueError:
    print("ValueError")
"""


def test_open_and_os_reach_the_current_directory_without_a_drive(tree):
    """As with a host Python: files come from the current directory, not the program's."""
    (tree / "app" / "files.py").write_text(FILES)
    program = str(tree / "app" / "files.py")
    for who in (CPYTHON, RUN):
        work = tree / ("work-" + os.path.basename(who))
        work.mkdir()
        (work / "keep.txt").write_text("kept")
    want = run([CPYTHON, program], tree / "work-python3")
    got = run([RUN, program], tree / "work-tindral-run")
    assert want.returncode == 0, want.stderr
    assert (got.returncode, got.stdout) == (0, want.stdout), got.stdout + got.stderr
    assert sorted(os.listdir(tree / "work-tindral-run")) == ["data.bin", "data.txt", "keep.txt"]
    assert (tree / "work-tindral-run" / "data.txt").read_bytes() == (tree / "work-python3" / "data.txt").read_bytes()
