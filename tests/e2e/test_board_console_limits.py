"""Console input larger than the board's heap, as a host tool or a person
sends it: every dialogue answers with a MemoryError and goes on; the board
never falls into safe mode. Also input() followed by a raw-paste request.

Each test first fills the heap, then gives a few blocks back, so that the
same input is too big for the plain and the sanitizer build (whose RAM is
far larger) alike."""
import time

import pytest

from raw_repl_client import BANNER as RAW_BANNER, RawRepl
from sim_board import PROMPT, SimBoard

MEMORY_ERROR = b"MemoryError: memory allocation failed, allocating "
CHUNK = 4096


class BoardRawRepl(RawRepl):
    """The raw REPL client over the board's console port."""

    def __init__(self, board):
        self.board = board
        self.pending = b""
        self.grants = 0

    def write(self, data):
        for i in range(0, len(data), CHUNK):
            self.board.write(data[i:i + CHUNK])

    def _fill(self, timeout):
        deadline = time.monotonic() + timeout
        while not self.board._collect():
            if time.monotonic() > deadline:
                return False
            time.sleep(0.02)
        self.pending += self.board.text
        self.board.text = b""
        return True


# Leaves about 32 KB free, in one piece or a few.
FILL = """hog = []
try:
    while True:
        hog.append(bytearray(4096))
except MemoryError:
    pass
del hog[-8:]
"""


@pytest.fixture
def raw():
    board = SimBoard()
    board.read_until(PROMPT)
    board.write(b"\r")
    board.read_until(b">>> ")
    client = BoardRawRepl(board)
    client.write(b"\x01")
    client.read_until(RAW_BANNER)
    assert client.exec_raw(FILL) == (b"", b"")
    yield client
    board.close()


@pytest.fixture
def board():
    b = SimBoard()
    b.read_until(PROMPT)
    b.write(b"\r")
    b.read_until(b">>> ")
    # Leaving the raw REPL starts a fresh interpreter, so the friendly REPL fills its own.
    b.write(b"\x05" + FILL.encode().replace(b"\n", b"\r") + b"\x04")
    assert b.read_until(b">>> ").endswith(b"=== \r\n>>> ")
    yield b
    b.close()


def string_program(size):
    return b"x = '" + b"a" * size + b"'\n"


def assert_memory_error(err):
    assert err.startswith(MEMORY_ERROR) and err.endswith(b" bytes\r\n"), err


def test_a_raw_program_bigger_than_the_heap_gets_an_error_reply(raw):
    out, err = raw.exec_raw(string_program(50_000))
    assert out == b""
    assert_memory_error(err)
    assert raw.exec_raw("print('still here')") == (b"still here\r\n", b"")


def test_a_raw_paste_bigger_than_the_heap_gets_an_error_reply(raw):
    out, err, pasted = raw.exec_paste(string_program(50_000))
    assert pasted and out == b""
    assert err.startswith(b"Traceback (most recent call last):\r\n") or err.startswith(MEMORY_ERROR), err
    assert b"MemoryError" in err
    assert raw.exec_raw("print('still here')") == (b"still here\r\n", b"")


def test_raw_paste_after_input_is_acknowledged(raw):
    # The host ends the answer to input() with CR LF; the editor takes the CR.
    raw.write(b"s = input()\nprint(len(s))\x04")
    assert raw.read_exactly(2) == b"OK"
    raw.write(b"typed\r\n")
    assert raw._result() == (b"typed\r\n5\r\n", b"")
    out, err, pasted = raw.exec_paste("print(s * 2)")
    assert pasted
    assert (out, err) == (b"typedtyped\r\n", b"")


def type_line(board, data):
    for i in range(0, len(data), CHUNK):
        board.write(data[i:i + CHUNK])


@pytest.mark.parametrize("keys, echo_end", [
    # A line at the prompt: the editor stops taking keys, its Enter drops it.
    (b"x = '" + b"a" * 50_000 + b"'\r", b"\r\n\r\n" + MEMORY_ERROR),
    # Paste mode: the rest of the paste is swallowed up to Ctrl-D.
    (b"\x05" + string_program(50_000).replace(b"\n", b"\r") + b"\x04", b"\r\n=== \r\n" + MEMORY_ERROR),
    # input() in a statement: it raises the MemoryError.
    (b"s = input()\r" + b"b" * 50_000 + b"\r\n", b"\r\nTraceback (most recent call last):\r\n"),
], ids=["friendly-line", "paste-mode", "input"])
def test_a_console_line_bigger_than_the_heap_is_reported_at_its_end(board, keys, echo_end):
    type_line(board, keys)
    out = board.read_until(b" bytes\r\n>>> ", timeout=120)
    assert echo_end in out and MEMORY_ERROR in out, out[-300:]
    # Nothing of the line is left over for the prompt, and the REPL still runs code.
    board.write(b"print(6 * 7)\r")
    assert board.read_until(b">>> ") == b"print(6 * 7)\r\n42\r\n>>> "
