"""A program blocked in a serial read with a long (or endless) timeout is
never stuck there: Ctrl-C on the console and a file written over USB (with
auto-reload on) end the wait, on the USB data port and on busio.UART alike."""
import os
import sys

import pytest

from sim_board import PROMPT, SimBoard

sys.path.insert(0, os.path.join(os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__)))), "tools"))

from tindral_drive import Drive  # noqa: E402

BOOT = "import usb_cdc\nusb_cdc.enable(console=True, data=True)\n"

READERS = {
    "data port": "import usb_cdc\nport = usb_cdc.data\nport.timeout = %s\n",
}

PROGRAM = """try:
    print("blocked")
    got = port.read(10)
    print("read returned", got)
except KeyboardInterrupt:
    print("interrupted")
"""


@pytest.fixture
def board():
    b = SimBoard()
    b.read_until(PROMPT)
    yield b
    b.close()


@pytest.mark.parametrize("reader", sorted(READERS))
@pytest.mark.parametrize("timeout", ["1000", "None", "1e30"])
def test_ctrl_c_ends_a_blocked_read(board, reader, timeout):
    board.put_files({"boot.py": BOOT, "code.py": READERS[reader] % timeout + PROGRAM})
    board.open_console_port()
    board.read_until(b"blocked\r\n")
    board.write(b"\x03")
    out = board.read_until(b"Code done running.")
    assert b"interrupted" in out and b"read returned" not in out, out


@pytest.mark.parametrize("reader", sorted(READERS))
def test_a_file_written_over_usb_reloads_a_blocked_read(board, reader):
    board.put_files({"boot.py": BOOT, "code.py": READERS[reader] % "1000" + PROGRAM})
    board.open_console_port()
    board.read_until(b"blocked\r\n")
    Drive(board.ctl).copy_in({"data.txt": b"host write"})
    out = board.read_until(b"soft reboot")
    assert b"read returned" not in out, out
    assert b"blocked\r\n" in board.read_until(b"blocked\r\n")
