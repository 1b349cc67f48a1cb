"""The 1200-baud touch: a host that opens the console port at 1200 baud and
drops DTR sends the board to its bootloader, which keeps it (no firmware
running) until the next reset starts the firmware again."""
import time

from sim_board import PROMPT, WAIT, SimBoard
from tindral_control import ControlError


def wait_status(board, key, value, timeout=WAIT):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        status = board.ctl.call("status")
        if status.get(key) == value:
            return status
        time.sleep(0.05)
    raise AssertionError("status never had %s=%r: %r" % (key, value, status))


def wait_configured(board, timeout=WAIT):
    """Until the host has the console port open (the front end plugs the board in as it starts)."""
    deadline = time.monotonic() + timeout
    while True:
        try:
            return board.ctl.call("cdc_line_coding", port=0)
        except ControlError:
            if time.monotonic() > deadline:
                raise
            time.sleep(0.05)


def touch(board):
    """Opens and closes the console port at 1200 baud as a flashing tool does."""
    wait_configured(board)
    # Another baud rate with DTR dropped is an ordinary close of the port.
    board.ctl.call("cdc_line_coding", port=0, baud=9600)
    board.ctl.call("cdc_control_lines", port=0, dtr=False, rts=False)
    # The device leaves the bus as it takes this coding; the host still hears it accepted.
    assert board.ctl.call("cdc_line_coding", port=0, baud=1200)["baud"] == 1200


def test_touch_lands_in_the_bootloader_and_a_reset_leaves_it():
    board = SimBoard()
    try:
        board.read_until(PROMPT)
        starts = board.ctl.call("status")["starts"]
        touch(board)
        status = wait_status(board, "starts", starts + 1)
        assert status["bootloader"] == "uf2"
        assert "uptime_ms" not in status
        board.reset()
        status = wait_status(board, "starts", starts + 2)
        assert status["bootloader"] == ""
        board.read_until(b"code.py output:")
    finally:
        board.close()
