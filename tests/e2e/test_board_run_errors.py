"""The end of a run that failed: the uncaught exception is printed even when
its own __str__ misbehaves, and the traceback text kept for the next run is
safe to read from a finaliser. None of these ends in safe mode."""
import pytest

from sim_board import SimBoard

NORMAL_END = b"Press any key to enter the REPL. Use CTRL-D to reload.\r\n"

# __str__ answers ten times longer at each call, so a buffer sized at the
# first call is too small at the second.
GROWING = """
class Grows(Exception):
    calls = 0
    def __str__(self):
        Grows.calls += 1
        return "g" * (40 * 10 ** Grows.calls)
raise Grows()
"""

RAISING = """
class Refuses(Exception):
    def __str__(self):
        raise ValueError("not today")
raise Refuses()
"""

# The finaliser runs as the run's heap is swept, while the kept traceback
# is being replaced.
FINALISER = """
import supervisor
class Reader:
    def __del__(self):
        print("kept:", len(supervisor.get_previous_traceback() or ""))
readers = [Reader() for _ in range(20)]
raise OSError("boom")
"""


@pytest.fixture
def board():
    b = SimBoard()
    b.read_until(NORMAL_END)
    yield b
    b.close()


@pytest.mark.parametrize("code, shows", [
    (GROWING, b"Grows"),
    (RAISING, b"Refuses"),
    (FINALISER, b"OSError: boom"),
])
def test_a_failed_run_ends_in_a_printed_error(board, code, shows):
    board.put_files({"code.py": code})
    out = board.read_until(NORMAL_END)
    assert b"Traceback (most recent call last):" in out, out
    assert shows in out, out
    assert b"Code done running." in out and b"safe mode" not in out, out
    # The board still runs the next program.
    board.put_files({"code.py": "print('next', 6 * 7)\n"})
    assert b"next 42\r\n" in board.read_until(NORMAL_END)
