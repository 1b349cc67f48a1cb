"""The Python-program runner, checked with stand-in interpreters."""
import os
import stat
import subprocess
import sys

import pytest

RUNNER = os.path.join(os.path.dirname(__file__), "..", "py", "runner.py")


def stand_in(tmp_path, body):
    """A fake interpreter: a shell script that gets the runner's arguments."""
    path = tmp_path / "fake-run"
    path.write_text("#!/bin/sh\n" + body)
    path.chmod(path.stat().st_mode | stat.S_IEXEC)
    return str(path)


def run_runner(interpreter, program, timeout=20):
    p = subprocess.run([sys.executable, RUNNER, "--interpreter", interpreter, "--timeout", str(timeout), program],
                       capture_output=True, text=True)
    return p.returncode, p.stdout


@pytest.fixture
def program(tmp_path):
    path = tmp_path / "prog.py"
    path.write_text("print('hello')\nprint(1 + 2)\n")
    return path


def test_same_output_as_cpython_passes(tmp_path, program):
    status, _ = run_runner(stand_in(tmp_path, 'exec /usr/bin/python3 "$@"'), str(program))
    assert status == 0


def test_crlf_line_ends_are_accepted(tmp_path, program):
    fake = stand_in(tmp_path, "printf 'hello\\r\\n3\\r\\n'")
    assert run_runner(fake, str(program))[0] == 0


def test_different_output_fails_with_a_diff(tmp_path, program):
    status, out = run_runner(stand_in(tmp_path, "printf 'hello\\n4\\n'"), str(program))
    assert status == 1
    assert "-3" in out and "+4" in out


def test_expectation_file_replaces_cpython(tmp_path, program):
    (tmp_path / "prog.py.exp").write_text("something else\n")
    fake = stand_in(tmp_path, "printf 'something else\\n'; exit 1")
    assert run_runner(fake, str(program))[0] == 0


def test_cpython_compared_program_must_exit_cleanly(tmp_path, program):
    fake = stand_in(tmp_path, "printf 'hello\\n3\\n'; exit 1")
    assert run_runner(fake, str(program))[0] == 1


def test_directives_pass_arguments_and_skip(tmp_path):
    prog = tmp_path / "args.py"
    prog.write_text("# tindral-run: --heap 4096\nprint('x')\n")
    (tmp_path / "args.py.exp").write_text("--heap 4096 args.py\n")
    assert run_runner(stand_in(tmp_path, 'echo "$@"'), str(prog))[0] == 0

    prog.write_text("# skip: not yet\nprint('x')\n")
    assert run_runner(stand_in(tmp_path, "exit 1"), str(prog))[0] == 77


def test_hanging_program_fails(tmp_path, program):
    status, out = run_runner(stand_in(tmp_path, "sleep 60"), str(program), timeout=2)
    assert status == 1 and "timed out" in out
