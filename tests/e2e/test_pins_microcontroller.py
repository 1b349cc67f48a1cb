"""microcontroller on the board: the reset reason after a power-on and after
microcontroller.reset(), the run mode of the next reset, an unbalanced
enable_interrupts restarting into safe mode, and outside drivers on the pads
that stay through a reset, as wires on a bench do."""
import time

import pytest

from sim_board import PROMPT, WAIT, SimBoard

REASON = "import microcontroller\nprint('reason', microcontroller.cpu.reset_reason)\n"


@pytest.fixture
def board():
    b = SimBoard()
    b.read_until(PROMPT)
    b.put_files({"code.py": REASON})
    yield b
    b.close()


def wait_for_start(board, starts):
    deadline = time.monotonic() + WAIT
    while True:
        try:
            status = board.ctl.call("status")
            if status["starts"] > starts and "safe_mode" in status:
                return status
        except (OSError, ConnectionError):
            pass
        assert time.monotonic() < deadline, "the board did not restart"
        time.sleep(0.05)


def at_repl(board, line):
    """Types a line at the REPL (opening it first); the board restarts on it."""
    board.write(b"\r")
    board.read_until(b">>> ")
    starts = board.ctl.call("status")["starts"]
    board.write(line.encode() + b"\r")
    return wait_for_start(board, starts)


def test_the_reset_reasons(board):
    assert b"reason microcontroller.ResetReason.POWER_ON\r\n" in board.read_until(PROMPT)
    at_repl(board, "import microcontroller; microcontroller.reset()")
    assert b"reason microcontroller.ResetReason.SOFTWARE\r\n" in board.read_until(PROMPT)
    board.reset()
    assert b"reason microcontroller.ResetReason.RESET_PIN\r\n" in board.read_until(PROMPT)


def test_an_unbalanced_enable_restarts_into_safe_mode(board):
    board.read_until(PROMPT)
    at_repl(board, "import microcontroller; microcontroller.enable_interrupts()")
    assert b"Running in safe mode!" in board.read_until(b"Press any key to enter the REPL")
    assert board.ctl.call("status")["safe_mode"] == 5  # the interrupt-error reason


def test_on_next_reset(board):
    board.read_until(PROMPT)
    at_repl(board, "import microcontroller as m; m.on_next_reset(m.RunMode.SAFE_MODE); m.reset()")
    assert b"Running in safe mode!" in board.read_until(b"Press any key to enter the REPL")
    assert board.ctl.call("status")["safe_mode"] == 11  # asked for by the program
    board.reset()
    board.read_until(PROMPT)
    # NORMAL cancels an earlier BOOTLOADER: the next reset starts the firmware, not the bootloader.
    at_repl(board, "import microcontroller as m; m.on_next_reset(m.RunMode.BOOTLOADER); "
                   "m.on_next_reset(m.RunMode.NORMAL); m.reset()")
    assert b"reason microcontroller.ResetReason.SOFTWARE\r\n" in board.read_until(PROMPT)
    status = board.ctl.call("status")
    assert status["bootloader"] == "" and status["safe_mode"] == 0


def test_outside_drivers_and_parts_stay_through_a_reset(board):
    board.read_until(PROMPT)
    board.ctl.pads_drive("P0_02", "pull_up", by="10k")
    board.ctl.pads_jumper("P1_08", "P1_09")
    board.ctl.pads_drive("P1_08", "high", by="supply")
    board.reset()
    board.read_until(PROMPT)
    assert {"pad": "P0_02", "by": "10k", "drive": "pull_up"} in board.ctl.pads_read("P0_02")["drivers"]
    assert board.ctl.pads_level("P1_09") is True
    board.power(False)
    board.power(True)
    assert board.ctl.pads_level("P1_09") is True, "the bench's wiring outlives the board's power too"
