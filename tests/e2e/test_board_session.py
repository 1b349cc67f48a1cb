"""A session with the board as a person has it: plugging in a blank board,
the REPL, soft reboots, Ctrl-C, boot.py and boot_out.txt."""
import pytest

from sim_board import BANNER, PROMPT, SimBoard


@pytest.fixture
def board():
    b = SimBoard()
    yield b
    b.close()


def test_first_plug_in_runs_the_default_code_then_the_repl(board):
    # A blank flash gets the default files, and code.py runs at once.
    out = board.read_until(PROMPT)
    assert out.endswith(b"\x1b[2K\x1b[0Gcode.py output:\r\nHello World!\r\n\r\nCode done running.\r\n" + PROMPT)
    assert "\U0001F40DBLE:Off code.py 11.0.0-beta.0" in board.titles
    assert board.titles[-1] == "\U0001F40DBLE:Off Done 11.0.0-beta.0"

    # Any key enters the REPL; the key itself is consumed.
    board.write(b"x")
    assert board.read_until(b">>> ") == b"\r\n" + BANNER + b"\r\n>>> "
    assert board.titles[-1] == "\U0001F40DBLE:Off REPL 11.0.0-beta.0"
    board.write(b"print(6 * 7)\r")
    assert board.read_until(b">>> ") == b"print(6 * 7)\r\n42\r\n>>> "

    # Ctrl-D in the REPL soft-reboots and runs code.py again.
    board.write(b"\x04")
    out = board.read_until(PROMPT)
    assert out == (b"\r\nsoft reboot\r\n\x1b[2K\x1b[0Gcode.py output:\r\nHello World!\r\n\r\nCode done running.\r\n"
                   + PROMPT)

    # Ctrl-D while waiting does the same.
    board.write(b"\x04")
    assert board.read_until(PROMPT).startswith(b"soft reboot\r\n\x1b[2K\x1b[0Gcode.py output:\r\nHello World!")


def test_ctrl_c_stops_a_running_program_and_boot_py_runs_once_per_start(board):
    board.read_until(PROMPT)
    board.put_files({
        "boot.py": "print('boot ran')\n",
        "code.py": "print('looping')\nwhile True:\n    pass\n",
    })
    board.read_until(b"looping\r\n")
    board.write(b"\x03")
    out = board.read_until(PROMPT)
    assert out.startswith(b"Traceback (most recent call last):\r\n  File \"code.py\", line ")
    assert out.split(b"\r\n")[2].startswith(b"KeyboardInterrupt")
    assert out.endswith(b"\r\n\r\nCode done running.\r\n" + PROMPT)

    # A soft reboot does not run boot.py again (nor print its header).
    board.write(b"\x04")
    out = board.read_until(b"looping\r\n")
    assert out == b"soft reboot\r\n\x1b[2K\x1b[0Gcode.py output:\r\nlooping\r\n"
    board.write(b"\x03")
    board.read_until(PROMPT)

    # USB starts after boot.py, so its output reaches only boot_out.txt.
    boot_out = board.get_file("boot_out.txt")
    uid = boot_out.split(b"UID:")[1][:16]
    assert int(uid, 16) >= 0
    assert boot_out == (BANNER + b"\r\nBoard ID:tindral_nrf52840\r\nUID:" + uid + b"\r\n"
                        b"boot.py output:\r\nboot ran\r\n")

    # Each start runs it again.
    board.put_files({"boot.py": "print('boot ran again')\n"})
    out = board.read_until(b"looping\r\n")
    assert b"boot" not in out
    assert board.get_file("boot_out.txt").endswith(b"boot.py output:\r\nboot ran again\r\n")
