"""Console input of a program that tindral-run runs: sys.stdin and input() over a pipe
(the output, to a pipe, has LF line ends)."""
import subprocess

import pytest

from terminal import RUNNER, WAIT


def run(code, stdin):
    p = subprocess.run([RUNNER, "-c", code], input=stdin, capture_output=True, timeout=WAIT)
    return p.returncode, p.stdout


@pytest.mark.parametrize("code, stdin, output", [
    # CR is stored as LF; read takes exactly the count asked for.
    ("import sys; print(repr(sys.stdin.read(3)))", b"x\ry", b"'x\\ny'\n"),
    ("import sys; print(repr(sys.stdin.readline()), repr(sys.stdin.readline()))", b"ab\rcd\n",
     b"'ab\\n' 'cd\\n'\n"),
    # input() edits the line: it echoes what arrives and returns it without the line end.
    ("print(repr(input('? ')))", b"abc\r", b"? abc\n'abc'\n"),
    ("print(repr(input()))", b"ab\x7fc\r", b"ab\b\x1b[Kc\n'ac'\n"),
])
def test_input_from_the_console(code, stdin, output):
    assert run(code, stdin) == (0, output)


def test_the_end_of_input_is_eof_for_input():
    status, out = run("input('q? ')", b"")
    assert status == 1 and out.startswith(b"q? Traceback") and out.endswith(b"EOFError: \n")
