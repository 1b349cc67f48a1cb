"""A program blocked in a serial read with a long (or endless) timeout is
never stuck there: Ctrl-C on the console and a file written over USB (with
auto-reload on) end the wait, on the USB data port and on busio.UART alike."""
import os
import sys

import pytest

from sim_board import board_at_prompt

sys.path.insert(0, os.path.join(os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__)))), "tools"))

from tindral_drive import Drive  # noqa: E402

BOOT = "import usb_cdc\nusb_cdc.enable(console=True, data=True)\n"

READERS = {
    "data port": "import usb_cdc\nport = usb_cdc.data\nport.timeout = %s\n",
    "busio.UART": "import board, busio\nport = busio.UART(board.TX, board.RX, timeout=%s)\n",
}
# The data port takes any timeout (None: forever); busio.UART at most 100 s.
WAITS = [("data port", "1000"), ("data port", "None"), ("data port", "1e30"), ("data port", "float('inf')"),
         ("busio.UART", "100")]

PROGRAM = """try:
    print("blocked")
    got = port.read(10)
    print("read returned", got)
except KeyboardInterrupt:
    print("interrupted")
"""


board = pytest.fixture(board_at_prompt, name="board")


@pytest.mark.parametrize("reader,timeout", WAITS)
def test_ctrl_c_ends_a_blocked_read(board, reader, timeout):
    board.put_files({"boot.py": BOOT, "code.py": READERS[reader] % timeout + PROGRAM})
    board.open_console_port()
    board.read_until(b"blocked\r\n")
    board.write(b"\x03")
    out = board.read_until(b"Code done running.")
    assert b"interrupted" in out and b"read returned" not in out, out


@pytest.mark.parametrize("reader", sorted(READERS))
def test_a_file_written_over_usb_reloads_a_blocked_read(board, reader):
    board.put_files({"boot.py": BOOT, "code.py": READERS[reader] % "100" + PROGRAM})
    board.open_console_port()
    board.read_until(b"blocked\r\n")
    Drive(board.ctl).copy_in({"data.txt": b"host write"})
    out = board.read_until(b"soft reboot")
    assert b"read returned" not in out, out
    assert b"blocked\r\n" in board.read_until(b"blocked\r\n")


def test_timeouts_no_tick_count_holds(board):
    board.put_files({"boot.py": BOOT, "code.py": """import usb_cdc
d = usb_cdc.data
try:
    d.timeout = float("nan")
except ValueError as e:
    print("nan:", e)
for t in (1e30, float("inf"), -3, 1e-7, 0.5):
    d.timeout = t
    print(t, d.timeout)
"""})
    out = board.read_until(b"Code done running.")
    assert (b"nan: Invalid timeout\r\n1e+30 None\r\ninf None\r\n-3 None\r\n1e-07 0.0\r\n0.5 0.5\r\n") in out, out
