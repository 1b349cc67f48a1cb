"""The board's console over Bluetooth LE, as a person with a phone-like
central uses it: code.py's output, Ctrl-C stopping a loop (and what was
typed ahead of it gone), the REPL answering; then the same through
tools/tindral_ble_console.py on a pseudo-terminal with picocom as the
terminal. The USB console sees every console text too, so what the BLE
console shows is compared with what the USB console showed meanwhile."""
import os
import pty
import select
import shutil
import subprocess
import sys
import time

import pytest

from ble_console_rig import discovery_boot, open_console
from sim_board import BANNER, PROMPT, ROOT, WAIT, SimBoard

DONE = b"\r\nCode done running.\r\n"
TOOL = os.path.join(ROOT, "tools", "tindral_ble_console.py")


@pytest.fixture(name="board")
def board_fixture():
    b = SimBoard()
    yield b
    b.close()


def test_the_ble_console_shows_what_code_py_prints(board):
    lines = "".join("line %d %s\n" % (i, "x" * 40) for i in range(40))
    discovery_boot(board, {"code.py": "print('hello over the air')\nprint(%r, end='')\n" % lines})
    board.read_until(PROMPT)
    console, ble = open_console(board)
    console.write(b"\r")
    ble.read_until(b">>> ")
    board.read_until(b">>> ")
    console.write(b"\x04")  # Ctrl-D at the prompt: code.py runs again
    shown = ble.read_until(PROMPT)
    expected = b"code.py output:\r\nhello over the air\r\n" + lines.replace("\n", "\r\n").encode() + DONE + PROMPT
    assert shown.endswith(expected)
    assert board.read_until(PROMPT) == shown, "the BLE console shows what the USB console does"


def test_ctrl_c_over_ble_stops_a_loop_and_drops_what_was_typed_ahead(board):
    discovery_boot(board, {"code.py": "print('looping')\nwhile True:\n    pass\n"})
    board.read_until(b"looping\r\n")
    console, ble = open_console(board)
    console.write(b"print('typed ahead')\r\x03")
    shown = ble.read_until(PROMPT)
    assert shown.endswith(b"Traceback (most recent call last):\r\n  File \"code.py\", line 3, in <module>\r\n"
                          b"KeyboardInterrupt: \r\n" + DONE + PROMPT)
    assert board.read_until(PROMPT).endswith(shown)
    console.write(b"\r")
    assert ble.read_until(b">>> ") == b"\r\n" + BANNER + b"\r\n>>> "
    console.write(b"1+1\r")
    assert ble.read_until(b"\r\n>>> ") == b"1+1\r\n2\r\n>>> "
    assert b"typed ahead" not in board.drain()


def test_the_repl_answers_over_ble(board):
    discovery_boot(board)
    board.read_until(PROMPT)
    console, ble = open_console(board)
    console.write(b"\r")
    ble.read_until(b">>> ")
    # A line longer than one notification's worth both ways (244 bytes at MTU 247) that fits the
    # board's 256-byte ring: what arrives beyond it while the REPL catches up is lost.
    expr = b"len('" + b"y" * 240 + b"') * 2"
    console.write(expr + b"\r")
    assert ble.read_until(b"\r\n>>> ") == expr + b"\r\n480\r\n>>> "


# ---- the same through the tool, with a terminal program on its pseudo-terminal ----

def pane_text(tmux):
    return subprocess.run(tmux + ["capture-pane", "-p", "-t", "ble"], capture_output=True, text=True).stdout


def wait_pane(tmux, text, timeout=WAIT):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        screen = pane_text(tmux)
        if text in screen:
            return screen
        time.sleep(0.05)
    raise AssertionError("the terminal never showed %r:\n%s" % (text, pane_text(tmux)))


def keys(tmux, *words, literal=False):
    subprocess.run(tmux + ["send-keys", "-t", "ble"] + (["-l"] if literal else []) + list(words), check=True)


@pytest.mark.skipif(not (shutil.which("tmux") and shutil.which("picocom")), reason="needs tmux and picocom")
def test_picocom_on_the_tools_pty_holds_a_ble_session(board):
    discovery_boot(board, {"code.py": "print('started')\n"})
    board.read_until(PROMPT)
    link = os.path.join(board.dir, "ble")
    tool = subprocess.Popen([sys.executable, TOOL, "--socket", board.sock, "--pty", "--link", link],
                            stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
    tmux = ["tmux", "-L", "tnble%d" % os.getpid()]
    try:
        said = tool.stdout.readline()
        assert said == "the board's BLE console is on %s; open it with: picocom -q %s\n" % (link, link), \
            tool.stderr.read()
        assert os.path.realpath(link).startswith("/dev/pts/")
        subprocess.run(tmux + ["new-session", "-d", "-s", "ble", "-x", "100", "-y", "30", "picocom -q " + link],
                       check=True)
        wait_pane(tmux, "")
        keys(tmux, "Enter")
        wait_pane(tmux, ">>>")
        keys(tmux, "print(6 * 7)", literal=True)
        keys(tmux, "Enter")
        # The answer and the next prompt can reach the pane in different events.
        wait_pane(tmux, ">>> print(6 * 7)\n42\n>>>")
        keys(tmux, "while True: pass", literal=True)
        keys(tmux, "Enter", "Enter")
        wait_pane(tmux, "...")
        keys(tmux, "C-c")
        assert "KeyboardInterrupt" in wait_pane(tmux, "KeyboardInterrupt")
        assert board.read_until(b"KeyboardInterrupt")
        # The bond is kept beside the socket for the next session.
        assert os.path.exists(os.path.join(board.dir, "ble-console-ble-console.json"))
    finally:
        subprocess.run(tmux + ["kill-server"], capture_output=True)
        tool.terminate()
        assert tool.wait(timeout=WAIT) == 0, tool.stderr.read()
    assert not os.path.lexists(link)


# ---- a later session: the bond the tool kept, and a stranger refused ----

def start_tool(board, *args):
    tool = subprocess.Popen([sys.executable, TOOL, "--socket", board.sock, "--pty", *args],
                            stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
    said = tool.stdout.readline()
    return tool, said.split(" is on ")[1].split(";")[0] if " is on " in said else None


def pty_session(path, typed, marker):
    """Opens the tool's pseudo-terminal as a terminal program does, types, and returns what it
    showed up to `marker`."""
    fd = os.open(path, os.O_RDWR | os.O_NOCTTY)
    try:
        os.write(fd, typed)
        shown = b""
        deadline = time.monotonic() + WAIT
        while marker not in shown:
            assert time.monotonic() < deadline, "the pseudo-terminal never showed %r: %r" % (marker, shown)
            ready, _, _ = select.select([fd], [], [], 0.1)
            if ready:
                shown += os.read(fd, 4096)
        return shown
    finally:
        os.close(fd)


def stop(tool):
    tool.terminate()
    assert tool.wait(timeout=WAIT) == 0, tool.stderr.read()


def test_the_tools_bond_lets_it_back_in_after_a_reset_and_a_stranger_is_refused(board):
    discovery_boot(board)
    board.read_until(PROMPT)
    tool, pty = start_tool(board)
    assert pty, tool.stderr.read()
    pty_session(pty, b"\r", b">>> ")
    stop(tool)
    board.reset()  # no press: the board advertises for its bond only
    board.read_until(PROMPT)
    stranger, pty = start_tool(board, "--name", "stranger", "--address", "C0:0F:0F:0F:0F:0F")
    assert pty is None and stranger.wait(timeout=WAIT) == 1
    assert "the board refused pairing" in stranger.stderr.read()
    tool, pty = start_tool(board)
    assert pty, tool.stderr.read()
    assert pty_session(pty, b"\r", b">>> ").endswith(b"\r\n>>> ")
    assert pty_session(pty, b"6*7\r", b"42\r\n>>> ").endswith(b"6*7\r\n42\r\n>>> ")
    board.reset()  # the link goes with the board's restart, and the tool says so
    assert tool.wait(timeout=WAIT) == 1
    assert "the link to the board went" in tool.stderr.read()


def test_the_tool_on_this_terminal_takes_keys_as_soon_as_it_greets_and_ctrl_bracket_leaves(board):
    discovery_boot(board)
    board.read_until(PROMPT)
    pid, fd = pty.fork()
    if pid == 0:
        os.execv(sys.executable, [sys.executable, TOOL, "--socket", board.sock])
    pending = b""

    def until(marker):
        """What the terminal showed up to and including `marker`, consumed."""
        nonlocal pending
        deadline = time.monotonic() + WAIT
        while marker not in pending:
            assert time.monotonic() < deadline, "the terminal never showed %r: %r" % (marker, pending)
            if select.select([fd], [], [], 0.1)[0]:
                pending += os.read(fd, 4096)
        end = pending.index(marker) + len(marker)
        shown, pending = pending[:end], pending[end:]
        return shown
    try:
        until(b"; Ctrl-] leaves\r\n")
        # Typed at once: a key must not wait for (or be flushed by) the terminal's raw mode.
        os.write(fd, b"\r")
        until(b">>> ")
        os.write(fd, b"2**10\r")
        assert until(b"\r\n>>> ") == b"2**10\r\n1024\r\n>>> "
        os.write(fd, b"\x1d")
        assert os.waitstatus_to_exitcode(os.waitpid(pid, 0)[1]) == 0
    finally:
        os.close(fd)
