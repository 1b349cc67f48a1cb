"""Importing modules that a person copied onto the board's drive over USB:
modules in /lib and in /, packages, precompiled .qxy files, the sys.path
order, __file__, a module that does not compile, files that replace the
built-in modules a file may replace, a volume Python mounted, and imports
from boot.py and the REPL."""
import os
import subprocess

import pytest

from drive_support import RAMDISK
from sim_board import BANNER, BUILD, PROMPT, board_at_prompt

HEAD = b"\x1b[2K\x1b[0Gcode.py output:\r\n"
DONE = b"\r\nCode done running.\r\n"
QXY_SAVE = os.path.join(BUILD, "qxy-save")
# The built-in modules a file on sys.path replaces.
EXTENSIBLE = ["array", "binascii", "collections", "errno", "io", "json", "re", "select"]


board = pytest.fixture(board_at_prompt, scope="module", name="board")


def run_code(board, files, code, remove=()):
    """Puts `files` and code.py on the drive; what code.py printed, with LF line ends."""
    board.put_files(dict(files, **{"code.py": code}), remove=remove)
    out = board.read_until(PROMPT)
    assert out.startswith(HEAD) and out.endswith(DONE + PROMPT), out
    return out[len(HEAD):-len(DONE + PROMPT)].decode().replace("\r\n", "\n")


def saved(tmp_path, name, source):
    """The .qxy file of `source`, as the cross-compiler would make it."""
    src = tmp_path / name
    src.write_text(source)
    subprocess.run([QXY_SAVE, str(src), str(src) + ".qxy"], check=True)
    return (tmp_path / (name + ".qxy")).read_bytes()


MODULE = "print('loading', __name__, __file__)\nVALUE = 42\n"
# Many clusters of the drive and many refills of the reader's buffer.
LONG_MODULE = "".join(f"# line {i:04}: {'padding ' * 8}\nV{i} = {i}\n" for i in range(150)) + "print(V149)\n"
# A FAT volume on a RAM disk, mounted at /sd.
RAM_VOLUME = RAMDISK + """
import sys
disk = RAMDisk(bytearray(128 * 512))
storage.VfsFat.mkfs(disk)
storage.mount(storage.VfsFat(disk), "/sd")
"""

# (files on the drive, code.py, what it prints)
CASES = {
    "module in /lib": (
        {"lib/in_lib.py": MODULE},
        "import in_lib\nprint(in_lib.VALUE, in_lib)\n",
        "loading in_lib /lib/in_lib.py\n42 <module 'in_lib' from '/lib/in_lib.py'>\n"),
    # The empty entry comes first: a module beside code.py is found relative to the current directory.
    "module in /": (
        {"in_root.py": MODULE},
        "import in_root\nprint(in_root.VALUE)\n",
        "loading in_root in_root.py\n42\n"),
    "package with a submodule": (
        {"lib/pkg_a/__init__.py": "print('init', __name__, __file__, __path__)\n",
         "lib/pkg_a/sub.py": "from . import sibling\nprint('sub', __name__, __file__, sibling.NAME)\n",
         "lib/pkg_a/sibling.py": "NAME = __name__\n"},
        "import pkg_a.sub\nfrom pkg_a import sibling\nprint(pkg_a.sub.__name__, sibling is pkg_a.sibling)\n",
        "init pkg_a /lib/pkg_a/__init__.py /lib/pkg_a\nsub pkg_a.sub /lib/pkg_a/sub.py pkg_a.sibling\n"
        "pkg_a.sub True\n"),
    "package in / without __init__": (
        {"pkg_b/leaf.py": "print(__name__, __file__)\n"},
        "import pkg_b.leaf\nprint(pkg_b.__path__)\n",
        "pkg_b.leaf pkg_b/leaf.py\npkg_b\n"),
    # sys.path is ["", "/", "/lib"]; a new order counts from the next import.
    "a long module": (
        {"lib/long_mod.py": LONG_MODULE},
        "import long_mod\nprint(long_mod.V0 + long_mod.V148)\n",
        "149\n148\n"),
    "module on a volume Python mounted": (
        {},
        RAM_VOLUME + "with open('/sd/on_card.py', 'w') as f:\n    f.write('print(__name__, __file__)')\n"
        "sys.path.append('/sd')\nimport on_card\n",
        "on_card /sd/on_card.py\n"),
    "sys.path order": (
        {"twice.py": "WHERE = 'root'\n", "lib/twice.py": "WHERE = 'lib'\n"},
        "import sys\nprint(sys.path)\nimport twice\nprint(twice.WHERE)\n"
        "del sys.modules['twice']\nsys.path.reverse()\nimport twice\nprint(twice.WHERE, twice.__file__)\n",
        "['', '/', '/lib']\nroot\nlib /lib/twice.py\n"),
    # The empty entry follows the current directory; the root entry gives one slash.
    "after a change of directory": (
        {"lib/deeper/cwd_mod.py": "print(__name__, __file__)\n", "at_root.py": "print(__name__, __file__)\n"},
        "import os\nos.chdir('/lib/deeper')\nimport cwd_mod, at_root\n",
        "cwd_mod cwd_mod.py\nat_root /at_root.py\n"),
    "a module that raises is not kept": (
        {"lib/raises.py": "print('running')\nraise ValueError('no')\n"},
        "import sys\nfor _ in range(2):\n    try:\n        import raises\n    except ValueError as e:\n"
        "        print(e, 'raises' in sys.modules)\n",
        "running\nno False\nrunning\nno False\n"),
    "__future__ and __main__": (
        {},
        "from __future__ import annotations\nimport __main__, sys\nX = 1\n"
        "print(__main__.X, sys.modules['__main__'] is __main__)\n",
        "1 True\n"),
}


@pytest.mark.parametrize("case", CASES)
def test_modules_on_the_drive_import(board, case):
    files, code, expected = CASES[case]
    assert run_code(board, files, code) == expected


def test_a_precompiled_module_imports(board, tmp_path):
    files = {
        "lib/pre.qxy": saved(tmp_path, "pre.py", "print('saved', __name__, __file__)\ndef f():\n    return 7\n"),
        "lib/pre_pkg/__init__.qxy": saved(tmp_path, "pre_init.py", "print('saved init', __name__)\n"),
    }
    out = run_code(board, files, "import pre, pre_pkg\nprint(pre.f(), pre_pkg.__path__)\n")
    assert out == "saved pre /lib/pre.qxy\nsaved init pre_pkg\n7 /lib/pre_pkg\n"


def test_a_module_that_does_not_compile_names_its_file(board):
    out = run_code(board, {"lib/broken.py": "x = 1\ndef (:\n"}, "print('before')\nimport broken\n")
    assert out == ("before\nTraceback (most recent call last):\n  File \"code.py\", line 2, in <module>\n"
                   "  File \"/lib/broken.py\", line 2\nSyntaxError: invalid syntax\n")


def test_files_replace_only_the_extensible_built_in_modules(board):
    files = {f"lib/{name}.py": f"NAME = 'file {name}'\n" for name in EXTENSIBLE + ["math", "time"]}
    code = ("import " + ", ".join(EXTENSIBLE) + ", math, time\n"
            "for m in [" + ", ".join(EXTENSIBLE) + "]:\n    print(m.NAME, m.__file__)\n"
            "print(hasattr(math, 'NAME'), hasattr(time, 'NAME'), math.sqrt(4))\n")
    expected = "".join(f"file {name} /lib/{name}.py\n" for name in EXTENSIBLE) + "False False 2.0\n"
    try:
        assert run_code(board, files, code) == expected
    finally:
        # Later runs must get the built-in modules back.
        assert run_code(board, {}, "import json\nprint(json.dumps([1]))\n", remove=list(files)) == "[1]\n"


def test_boot_py_imports_from_the_drive(board):
    board.put_files({"lib/from_boot.py": "VALUE = 'lib value'\n",
                     "boot.py": "import from_boot\nprint('boot saw', from_boot.VALUE, from_boot.__file__)\n",
                     "code.py": "print('code')\n"})
    board.read_until(PROMPT)
    boot_out = board.get_file("boot_out.txt")
    board.put_files({}, remove=["boot.py"])
    board.read_until(PROMPT)
    assert boot_out.endswith(b"boot.py output:\r\nboot saw lib value /lib/from_boot.py\r\n"), boot_out


def test_the_repl_imports_from_the_drive(board):
    board.put_files({"lib/at_repl.py": "VALUE = 'from the drive'\n", "code.py": "pass\n"})
    board.read_until(PROMPT)
    board.write(b"x")
    assert board.read_until(b">>> ") == b"\r\n" + BANNER + b"\r\n>>> "
    board.write(b"import at_repl, __main__\r")
    assert board.read_until(b">>> ") == b"import at_repl, __main__\r\n>>> "
    board.write(b"print(at_repl.VALUE, at_repl.__file__, __main__.at_repl is at_repl)\r")
    assert board.read_until(b">>> ").endswith(b"\r\nfrom the drive /lib/at_repl.py True\r\n>>> ")
    board.write(b"\x04")
    board.read_until(PROMPT)
