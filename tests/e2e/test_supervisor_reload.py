"""The supervisor module in the main loop: the run reason after each kind of
reload, supervisor.reload(), and the next-code file with its options,
including that the file that runs is the file that was checked."""
import os
import sys

import pytest

from sim_board import PROMPT, SimBoard

sys.path.insert(0, os.path.join(os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__)))), "tools"))

from tindral_drive import Drive  # noqa: E402

DONE = b"\r\nCode done running.\r\n"


@pytest.fixture
def board():
    b = SimBoard()
    b.read_until(PROMPT)
    yield b
    b.close()


REASONS = """import supervisor
reason = supervisor.runtime.run_reason
print("reason", reason)
if reason is supervisor.RunReason.STARTUP:
    supervisor.reload()
    print("not reached")
"""


def test_the_run_reason_follows_each_kind_of_reload(board):
    board.put_files({"code.py": REASONS})
    out = board.read_until(PROMPT)
    assert (b"reason supervisor.RunReason.STARTUP\r\n" + DONE + b"soft reboot\r\n") in out, out
    assert b"not reached" not in out
    assert b"auto-reload" not in out.split(b"soft reboot")[0]
    assert b"reason supervisor.RunReason.SUPERVISOR_RELOAD\r\n" + DONE + PROMPT in out
    board.write(b"\x04")
    assert b"reason supervisor.RunReason.REPL_RELOAD\r\n" in board.read_until(PROMPT)
    Drive(board.ctl).copy_in({"data.txt": b"host write"})
    assert b"reason supervisor.RunReason.AUTO_RELOAD\r\n" in board.read_until(PROMPT)


CHOOSER = """import os, supervisor
if supervisor.runtime.run_reason is supervisor.RunReason.STARTUP:
    os.chdir("/app")
    supervisor.set_next_code_file("main.py", working_directory="/", %s)
    supervisor.reload()
print("code.py ran")
"""
CHOSEN = """import os, supervisor
print("app main in", os.getcwd(), supervisor.runtime.run_reason)
if supervisor.runtime.run_reason is supervisor.RunReason.REPL_RELOAD:
    raise ValueError("second run")
"""


def put_app(board, files):
    """The files, with the directory /app made first."""
    board.power(False)
    board._mtools("mmd", "-i", os.path.join(board.state, "qspi-flash.bin"), "::app", check=False)
    board.put_files(files)


def test_the_checked_file_runs_next_in_its_working_directory(board):
    put_app(board, {"code.py": CHOOSER % "", "app/main.py": CHOSEN, "main.py": "print('the wrong main.py')\n"})
    out = board.read_until(PROMPT)
    assert b"/app/main.py output:\r\napp main in / supervisor.RunReason.SUPERVISOR_RELOAD\r\n" in out, out
    assert b"wrong" not in out
    board.write(b"\x04")  # not sticky: the choice is gone after the clean end
    assert b"code.py output:\r\ncode.py ran\r\n" in board.read_until(PROMPT)


def test_sticky_on_success_keeps_the_choice_until_an_error(board):
    put_app(board, {"code.py": CHOOSER % "sticky_on_success=True", "app/main.py": CHOSEN})
    assert b"app main in / supervisor.RunReason.SUPERVISOR_RELOAD\r\n" in board.read_until(PROMPT)
    board.write(b"\x04")
    out = board.read_until(PROMPT)
    assert b"/app/main.py output:\r\napp main in / supervisor.RunReason.REPL_RELOAD\r\n" in out, out
    assert b"ValueError: second run" in out
    board.write(b"\x04")
    assert b"code.py output:\r\ncode.py ran\r\n" in board.read_until(PROMPT)


def test_reload_on_success_runs_the_code_file_again_at_once(board):
    board.put_files({"code.py": """import supervisor
print("code", supervisor.runtime.run_reason)
if supervisor.runtime.run_reason is supervisor.RunReason.STARTUP:
    supervisor.set_next_code_file("second.py", reload_on_success=True)
    supervisor.reload()
""", "second.py": "print('second')\n"})
    out = board.read_until(PROMPT)
    runs = out.split(b"soft reboot\r\n")
    assert len(runs) == 3, out
    assert b"code supervisor.RunReason.STARTUP" in runs[0]
    assert b"/second.py output:\r\nsecond\r\n" + DONE == runs[1][-len(b"/second.py output:\r\nsecond\r\n" + DONE):]
    assert b"code supervisor.RunReason.SUPERVISOR_RELOAD\r\n" + DONE + PROMPT in runs[2]


def test_the_previous_traceback_is_kept_for_the_next_run(board):
    board.put_files({"code.py": """import supervisor
tb = supervisor.get_previous_traceback()
print("previous", tb is None or tb.splitlines()[-1])
if supervisor.runtime.run_reason is supervisor.RunReason.STARTUP:
    1 / 0
"""})
    assert b"previous True\r\n" in board.read_until(PROMPT)
    board.write(b"\x04")
    assert b"previous ZeroDivisionError: division by zero\r\n" in board.read_until(PROMPT)


def test_ticks_ms_starts_65536_ms_before_its_wrap(board):
    board.put_files({"code.py": "import supervisor\nprint('ticks', supervisor.ticks_ms())\n"})
    out = board.read_until(PROMPT)
    ticks = int(out.split(b"ticks ")[1].split(b"\r\n")[0])
    assert (1 << 29) - 65536 < ticks < (1 << 29) - 65536 + 60000, ticks


def test_sticky_on_reload_keeps_the_choice_across_a_host_write(board):
    board.put_files({"code.py": """import supervisor
if supervisor.runtime.run_reason is supervisor.RunReason.STARTUP:
    supervisor.set_next_code_file("other.py", sticky_on_reload=True)
    supervisor.reload()
print("code.py ran")
""", "other.py": "import supervisor\nprint('other', supervisor.runtime.run_reason)\n"})
    assert b"other supervisor.RunReason.SUPERVISOR_RELOAD\r\n" in board.read_until(PROMPT)
    Drive(board.ctl).copy_in({"data.txt": b"host write"})
    assert b"other supervisor.RunReason.AUTO_RELOAD\r\n" in board.read_until(PROMPT)
    board.write(b"\x04")  # a clean end of a choice that is not sticky on success drops it
    assert b"code.py ran\r\n" in board.read_until(PROMPT)
