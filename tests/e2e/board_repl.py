"""Lines typed at the simulated board's REPL, for tests of the hardware
modules: a board at the prompt with `show` defined (it prints an
exception's type and text instead of a traceback), and one line's output."""
from sim_board import PROMPT, SimBoard

SHOW = 'exec("def show(f):\\n try:\\n  f()\\n except Exception as e:\\n  print(type(e).__name__, e)")'


def repl(board, line):
    """Runs one line at the REPL; its output, without the echo and the next prompt."""
    board.write(line.encode() + b"\r")
    out = board.read_until(b">>> ")
    echo = line.encode() + b"\r\n"
    assert out.startswith(echo), out
    return out[len(echo):-4].decode()


def enter_repl(board, *lines):
    """From the end of a code file's run into the REPL, with `show` and `lines` run."""
    board.write(b"\r")
    board.read_until(b">>> ")
    for line in (SHOW,) + lines:
        repl(board, line)


def board_at_repl(*lines):
    """A fixture body: a board that ran its code file and waits at the REPL."""
    b = SimBoard()
    b.read_until(PROMPT)
    enter_repl(b, *lines)
    yield b
    b.close()
