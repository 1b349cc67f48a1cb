"""Which file the board runs, and how a run ends: the code-file list, the
double-extension forms with their warning, sys.exit going straight to the
REPL, and an error's traceback and status line."""
import pytest

from sim_board import BANNER, PROMPT, board_at_prompt

ALL_NAMES = ["code.txt", "code.py", "main.py", "main.txt", "code.txt.py", "code.py.txt", "code.txt.txt",
             "code.py.py", "main.txt.py", "main.py.txt", "main.txt.txt", "main.py.py"]
HEAD = b"\x1b[2K\x1b[0G"
DONE = b"\r\nCode done running.\r\n"
WARNING = b"WARNING: Your code filename has two extensions\r\n"


board = pytest.fixture(board_at_prompt, scope="module", name="board")


@pytest.mark.parametrize("files, expected", [
    ({"main.py": "print('m')", "code.txt": "print('t')", "main.txt": "print('x')"},
     HEAD + b"code.txt output:\r\nt\r\n" + DONE),
    ({"main.py": "print('m')", "main.txt": "print('x')"}, HEAD + b"main.py output:\r\nm\r\n" + DONE),
    ({"main.txt": "print('x')", "main.py.py": "print('d')"}, HEAD + b"main.txt output:\r\nx\r\n" + DONE),
    ({"code.py.py": "print('dd')", "main.py.py": "print('d')"},
     HEAD + b"code.py.py output:\r\ndd\r\n" + WARNING + DONE),
    ({"main.txt.txt": "print('tt')"}, HEAD + b"main.txt.txt output:\r\ntt\r\n" + WARNING + DONE),
])
def test_the_first_existing_code_file_runs(board, files, expected):
    board.put_files(files, remove=ALL_NAMES)
    assert board.read_until(PROMPT).endswith(expected + PROMPT)


def test_no_code_file(board):
    board.put_files({}, remove=ALL_NAMES)
    out = board.read_until(PROMPT)
    assert out.endswith(DONE + PROMPT)
    assert b"output:" not in out


def test_sys_exit_goes_straight_to_the_repl(board):
    board.put_files({"code.py": "import sys\nprint('bye')\nsys.exit()\n"}, remove=ALL_NAMES)
    out = board.read_until(b">>> ")
    assert out.endswith(HEAD + b"code.py output:\r\nbye\r\n" + DONE + b"\r\n" + BANNER + b"\r\n>>> ")
    assert b"Press any key" not in out


def test_an_uncaught_exception_is_printed_and_named_in_the_status_line(board):
    board.put_files({"code.py": "print('before')\nx = 1 // 0\n"}, remove=ALL_NAMES)
    out = board.read_until(PROMPT)
    assert out.endswith(HEAD + b"code.py output:\r\nbefore\r\nTraceback (most recent call last):\r\n"
                        b"  File \"code.py\", line 2, in <module>\r\n"
                        b"ZeroDivisionError: division by zero\r\n" + DONE + PROMPT)
    assert "\U0001F40DBLE:Off 2@code.py ZeroDivisionError 11.0.0-beta.0" in board.titles
