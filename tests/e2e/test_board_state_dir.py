"""One board per state directory: a second tindral-sim on the same directory
is turned away with the first one's pid (it would fight over the flash files
and the socket), a restart keeps the lock, and a board that ends, by the
quit command or by a signal, leaves no socket or console link behind."""
import os
import signal
import subprocess
import time

import pytest

from sim_board import PROMPT, SIM, SimBoard
from tindral_control import Board


def second_board(state, sock):
    return subprocess.run([SIM, "--state", state, "--console", "none", "--control", sock],
                          stdin=subprocess.DEVNULL, capture_output=True, timeout=30)


def test_a_second_board_on_the_same_state_directory_is_refused():
    board = SimBoard()
    try:
        board.read_until(PROMPT)
        first = board.ctl.call("status")["pid"]
        other_sock = os.path.join(board.dir, "other.sock")
        for restarted in (False, True):  # a restarted process still holds the lock
            if restarted:
                board.reset()
                board.read_until(PROMPT)
            p = second_board(board.state, other_sock)
            assert p.returncode == 1
            assert p.stderr.decode() == (
                "tindral-sim: a board already runs on %s (pid %d); stop it first, or give --state another directory\n"
                % (board.state, first))
            assert not os.path.exists(other_sock)
            assert board.ctl.call("status")["pid"] == first  # untouched, still serving
    finally:
        board.close()


@pytest.mark.parametrize("how", ["quit", "SIGTERM", "SIGINT", "SIGHUP"])
def test_a_board_that_ends_removes_its_socket_and_console_link(how):
    board = SimBoard(console="pty")
    try:
        board.read_until(PROMPT)
        link = os.path.join(board.state, "console")
        while not board.ctl.call("status")["console_pty"]:
            time.sleep(0.05)
        assert os.path.islink(link) and os.path.exists(board.sock)
        if how == "quit":
            board.ctl.call("quit")
        else:
            board.proc.send_signal(getattr(signal, how))
        board.proc.wait(timeout=30)
        assert not os.path.exists(board.sock)
        assert not os.path.lexists(link)
        # The directory is free again: a new board starts on it.
        p = subprocess.Popen([SIM, "--state", board.state, "--console", "none", "--control", board.sock],
                             stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        try:
            assert Board(board.sock).call("status")["starts"] == 1
        finally:
            p.terminate()
            p.wait(timeout=30)
    finally:
        board.close()
