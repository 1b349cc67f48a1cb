"""Settings that would leave the board unable to start: memory sizes too small
to run anything, a safe-mode window of hours, a value that does not parse
(read before any heap exists). Each start still runs code.py normally; a
bad value is reported and its default used."""
import pytest

from sim_board import SimBoard

NORMAL_END = b"Press any key to enter the REPL. Use CTRL-D to reload.\r\n"
CODE = "print('user code', sum(range(100)), [str(i) * 3 for i in range(40)][-1])\n"


@pytest.fixture
def board():
    b = SimBoard()
    b.read_until(NORMAL_END)
    yield b
    b.close()


@pytest.mark.parametrize("setting, report", [
    ("ZINNWORTH_HEAP_START_SIZE = 16", None),
    ("ZINNWORTH_HEAP_START_SIZE = 2000000000", None),
    ("ZINNWORTH_PYSTACK_SIZE = 8", None),
    ("ZINNWORTH_PYSTACK_SIZE = 2000000000", None),
    ("ZINNWORTH_SAFE_MODE_DELAY = 100000", None),        # hours: the default second instead
    ("ZINNWORTH_SAFE_MODE_DELAY = 1e300", None),
    ("ZINNWORTH_SAFE_MODE_DELAY = \"1", None),
    # Read for the Python stack, before the heap exists.
    ("ZINNWORTH_PYSTACK_SIZE = 12x", b"An error occurred while retrieving 'ZINNWORTH_PYSTACK_SIZE':\r\n"
                                     b"Invalid format\r\n"),
])
def test_an_extreme_or_malformed_setting_still_starts_the_board(board, setting, report):
    board.put_files({"settings.toml": setting + "\n", "code.py": CODE})
    # A window of hours would hold the start far beyond this bound.
    out = board.read_until(NORMAL_END, timeout=45)
    assert b"code.py output:\r\nuser code 4950 393939\r\n" in out, out
    assert b"safe mode" not in out
    if report is not None:
        assert report in out, out
