"""The console on a pseudo-terminal: a terminal program (picocom, in a tmux
pane) connects to the path the board reports and holds the same session
that the control socket's tap sees."""
import os
import shutil
import subprocess
import time

import pytest

from sim_board import PROMPT, SimBoard

pytestmark = pytest.mark.skipif(not (shutil.which("tmux") and shutil.which("picocom")), reason="needs tmux and picocom")


def pane_text(tmux):
    return subprocess.run(tmux + ["capture-pane", "-p", "-t", "board"], capture_output=True, text=True).stdout


def wait_pane(tmux, text, timeout=20.0):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        screen = pane_text(tmux)
        if text in screen:
            return screen
        time.sleep(0.05)
    raise AssertionError("the terminal never showed %r:\n%s" % (text, pane_text(tmux)))


def test_picocom_on_the_pty_holds_the_session():
    board = SimBoard(console="pty")
    tmux = ["tmux", "-L", "tn%d" % os.getpid()]
    try:
        board.read_until(PROMPT)
        pty = board.ctl.call("status")["console_pty"]
        assert pty.startswith("/dev/pts/")
        subprocess.run(tmux + ["new-session", "-d", "-s", "board", "-x", "100", "-y", "30",
                               "picocom -q %s" % pty], check=True)
        subprocess.run(tmux + ["send-keys", "-t", "board", "Enter"], check=True)
        wait_pane(tmux, ">>>")   # the pane drops trailing blanks
        subprocess.run(tmux + ["send-keys", "-t", "board", "-l", "print(6 * 7)"], check=True)
        subprocess.run(tmux + ["send-keys", "-t", "board", "Enter"], check=True)
        screen = wait_pane(tmux, "42")
        assert ">>> print(6 * 7)\n42\n>>>" in screen
        # The tap saw the same bytes the terminal program got.
        assert board.read_until(b"42\r\n>>> ").endswith(b">>> print(6 * 7)\r\n42\r\n>>> ")
    finally:
        subprocess.run(tmux + ["kill-server"], capture_output=True)
        board.close()
