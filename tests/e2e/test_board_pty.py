"""The console on a pseudo-terminal: a terminal program (picocom, in a tmux
pane) connects to the path the board reports and holds the same session
that the control socket's tap sees. Like a USB serial port, the pty hangs up
at a reset and comes back at the state directory's link, and the line
settings a program sets on it are the port's: 1200 baud then closing is the
touch that sends the board to its bootloader."""
import errno
import os
import select
import shutil
import subprocess
import termios
import time
import tty

import pytest

from sim_board import PROMPT, SimBoard
from tindral_control import ControlError

pytestmark = pytest.mark.skipif(not (shutil.which("tmux") and shutil.which("picocom")), reason="needs tmux and picocom")


def pane_text(tmux, target="board"):
    return subprocess.run(tmux + ["capture-pane", "-p", "-t", target], capture_output=True, text=True).stdout


def wait_pane(tmux, text, timeout=20.0, poke=None, target="board"):
    """Waits for text in the pane; poke (if given) runs every two seconds until then,
    for a key that may have been typed before the terminal program opened the pty."""
    deadline = time.monotonic() + timeout
    next_poke = time.monotonic() + 2.0
    while time.monotonic() < deadline:
        screen = pane_text(tmux, target)
        if text in screen:
            return screen
        if poke and time.monotonic() >= next_poke:
            poke()
            next_poke += 2.0
        time.sleep(0.05)
    raise AssertionError("the terminal never showed %r:\n%s" % (text, pane_text(tmux, target)))


def test_picocom_on_the_pty_holds_the_session():
    board = SimBoard(console="pty")
    tmux = ["tmux", "-L", "tn%d" % os.getpid()]
    try:
        board.read_until(PROMPT)
        pty = wait_port(board, 1)["console_pty"]
        assert pty.startswith("/dev/pts/")
        subprocess.run(tmux + ["new-session", "-d", "-s", "board", "-x", "100", "-y", "30",
                               "picocom -q %s" % pty], check=True)
        def enter():
            subprocess.run(tmux + ["send-keys", "-t", "board", "Enter"], check=True)
        enter()
        wait_pane(tmux, ">>>", poke=enter)   # the pane drops trailing blanks
        subprocess.run(tmux + ["send-keys", "-t", "board", "-l", "print(6 * 7)"], check=True)
        subprocess.run(tmux + ["send-keys", "-t", "board", "Enter"], check=True)
        screen = wait_pane(tmux, "42")
        assert ">>> print(6 * 7)\n42\n>>>" in screen
        # The tap saw the same bytes the terminal program got.
        assert board.read_until(b"42\r\n>>> ").endswith(b">>> print(6 * 7)\r\n42\r\n>>> ")
    finally:
        subprocess.run(tmux + ["kill-server"], capture_output=True)
        board.close()


# ---- the port as a computer sees a USB serial port: it goes away at a reset ----

def wait_port(board, starts, timeout=30.0):
    """The pty of the board's start `starts` (or later), once the host has enumerated it."""
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        try:
            status = board.ctl.call("status")
        except ControlError:
            status = {}
        if status.get("starts", 0) >= starts and status.get("console_pty"):
            return status
        time.sleep(0.05)
    raise AssertionError("the console port never came back: %r" % status)


def open_port(path, baud=termios.B115200):
    """Opens the port as a terminal program does: raw, at `baud`."""
    fd = os.open(path, os.O_RDWR | os.O_NOCTTY)
    tty.setraw(fd)
    attrs = termios.tcgetattr(fd)
    attrs[4] = attrs[5] = baud
    termios.tcsetattr(fd, termios.TCSANOW, attrs)
    return fd


def read_port_until(fd, text, timeout=30.0, poke=None):
    """What the port gives until `text`; poke (if given) is typed every two seconds until then."""
    got = b""
    deadline = time.monotonic() + timeout
    next_poke = time.monotonic()
    while text not in got:
        if time.monotonic() > deadline:
            raise AssertionError("the port never gave %r; it gave %r" % (text, got))
        if poke is not None and time.monotonic() >= next_poke:
            os.write(fd, poke)
            next_poke += 2.0
        ready, _, _ = select.select([fd], [], [], 0.1)
        if ready:
            got += os.read(fd, 4096)
    return got


def read_to_hangup(fd, timeout=30.0):
    """Reads until the far end goes away: end of file, or EIO from a hung-up terminal."""
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        select.select([fd], [], [], 0.1)
        try:
            if os.read(fd, 4096) == b"":
                return
        except BlockingIOError:
            continue
        except OSError as e:
            assert e.errno == errno.EIO
            return
    raise AssertionError("the port was never hung up")


def test_a_reset_hangs_up_the_port_and_it_comes_back_at_the_link():
    board = SimBoard(console="pty")
    try:
        link = os.path.join(board.state, "console")
        status = wait_port(board, 1)
        assert status["console_link"] == link and os.readlink(link) == status["console_pty"]
        fd = open_port(link)
        read_port_until(fd, b">>> ", poke=b"\r")
        board.ctl.call("reset")
        read_to_hangup(fd)      # a terminal program sees "connection lost"
        os.close(fd)
        status = wait_port(board, 2)
        assert os.readlink(link) == status["console_pty"]
        fd = open_port(link)    # and reconnects to the same path
        try:
            os.write(fd, b"\r")
            read_port_until(fd, b">>> ", poke=b"\r")
            os.write(fd, b"print(6 * 7)\r")
            assert read_port_until(fd, b"42\r\n>>> ").endswith(b"print(6 * 7)\r\n42\r\n>>> ")
        finally:
            os.close(fd)
    finally:
        board.close()


def in_bootloader(board, timeout=30.0):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        try:
            status = board.ctl.call("status")
            if status["bootloader"] == "uf2":
                return status
        except ControlError:
            pass
        time.sleep(0.05)
    raise AssertionError("the board never went to its bootloader")


def touch_termios(link):
    os.close(open_port(link, termios.B1200))


def touch_stty(link):
    subprocess.run(["stty", "-F", link, "1200"], check=True)


def touch_picocom(link):
    """picocom at 1200 baud, left with C-a C-q (quit without resetting the port's settings)."""
    tmux = ["tmux", "-L", "tnt%d" % os.getpid()]
    try:
        subprocess.run(tmux + ["new-session", "-d", "-s", "t", "-x", "80", "-y", "30",
                               "picocom -b 1200 %s; echo picocom ended; sleep 600" % link], check=True)
        wait_pane(tmux, "Terminal ready", timeout=30, target="t")
        subprocess.run(tmux + ["send-keys", "-t", "t", "C-a", "C-q"], check=True)
        wait_pane(tmux, "picocom ended", timeout=30, target="t")
    finally:
        subprocess.run(tmux + ["kill-server"], capture_output=True)


@pytest.mark.parametrize("touch", [touch_termios, touch_stty, touch_picocom])
def test_the_1200_baud_touch_from_a_terminal_program(touch):
    board = SimBoard(console="pty")
    try:
        link = os.path.join(board.state, "console")
        wait_port(board, 1)
        board.read_until(PROMPT)
        touch(link)
        status = in_bootloader(board)
        assert status["starts"] == 2
        # The bootloader offers no console port, and a reset brings the firmware and the port back.
        assert status["console_pty"] == "" and not os.path.lexists(link)
        board.reset()
        wait_port(board, 3)
        assert board.ctl.call("status")["bootloader"] == ""
    finally:
        board.close()


def test_other_baud_rates_and_a_plain_close_are_no_touch():
    board = SimBoard(console="pty")
    try:
        link = os.path.join(board.state, "console")
        wait_port(board, 1)
        for baud in (termios.B9600, termios.B115200, termios.B2400):
            os.close(open_port(link, baud))
        subprocess.run(["stty", "-F", link, "19200"], check=True)
        fd = open_port(link)
        try:
            read_port_until(fd, b">>> ", poke=b"\r")   # the firmware is still running
        finally:
            os.close(fd)
        status = board.ctl.call("status")
        assert (status["starts"], status["bootloader"]) == (1, "")
        assert board.ctl.call("cdc_line_coding", port=0)["baud"] == 115200  # the last program's rate
    finally:
        board.close()
