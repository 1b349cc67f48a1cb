"""The USB drive of a running board, used as a host computer uses it: files
copied on with mtools through the drive tool, the volume checked with
fsck.fat, auto-reload after the host's write, write protection after
boot.py gave the drive to Python, and boot.py's choice of USB functions."""
import base64
import os
import sys
import time

import pytest

from sim_board import GREEN, PROMPT, SimBoard

sys.path.insert(0, os.path.join(os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__)))), "tools"))

from tindral_drive import Drive, DriveError  # noqa: E402


@pytest.fixture
def board():
    b = SimBoard()
    yield b
    b.close()


def test_a_host_edit_of_code_py_reloads_the_board(board):
    board.read_until(PROMPT)
    drive = Drive(board.ctl)
    assert b"Hello World!" in drive.read_file("code.py")
    assert not drive.write_protected()
    drive.copy_in({"code.py": b"print('edited over usb')\n"})
    out = board.read_until(b"Code done running.\r\n")
    assert out.startswith(b"soft reboot\r\n")
    assert b"code.py output:\r\nedited over usb\r\n" in out
    assert drive.fsck() == ""
    assert drive.read_file("code.py") == b"print('edited over usb')\n"


def test_a_write_while_code_runs_stops_it_for_the_reload(board):
    board.read_until(PROMPT)
    drive = Drive(board.ctl)
    drive.copy_in({"code.py": b"print('looping')\nwhile True:\n    pass\n"})
    board.read_until(b"looping\r\n")
    drive.copy_in({"data.txt": b"x" * 3000})
    out = board.read_until(b"looping\r\n")
    assert b"Code stopped by auto-reload. Reloading soon.\r\n" in out
    assert b"soft reboot\r\n" in out
    assert drive.fsck() == ""


CDC_CHECKS = """import usb_cdc
c = usb_cdc.console
print(usb_cdc.data is not None, c is not None, c.out_waiting, c.in_waiting, c.connected, c.timeout)
d = usb_cdc.data
d.timeout = 0.25
print(d.timeout, d.read(1))
try:
    usb_cdc.set_names(console_control_interface_name=b"")
except ValueError as e:
    print("ValueError")
usb_cdc.set_names(data_data_interface_name=b"x" * 126)
"""


def test_boot_py_chooses_the_cdc_ports(board):
    board.read_until(PROMPT)
    board.put_files({
        "boot.py": "import usb_cdc\nusb_cdc.enable(console=True, data=True)\n",
        "code.py": CDC_CHECKS,
    })
    dev = board.enumerate()
    classes = [(i["class"], i["subclass"]) for i in dev["interfaces"]]
    # Two CDC functions (control and data interface each), the drive, HID.
    assert classes == [(2, 2), (10, 0), (2, 2), (10, 0), (8, 6), (3, 0)]
    out = board.read_until(PROMPT)
    assert b"True True 0 0 True None\r\n0.25 b''\r\nValueError\r\n\r\nCode done running." in out, out


CDC_FUNCTION = [(2, 2), (10, 0)]
REST = [(8, 6), (3, 0)]


@pytest.mark.parametrize("call, functions", [
    ("usb_cdc.enable(console=True)", 1),          # data keeps its default: off
    ("usb_cdc.enable(data=True)", 2),             # console keeps its default: on
    ("usb_cdc.enable(console=False, data=True)", 1),
    ("usb_cdc.disable()", 0),
])
def test_enable_defaults_choose_the_cdc_functions(board, call, functions):
    board.read_until(PROMPT)
    board.put_files({"boot.py": "import usb_cdc\n%s\n" % call})
    dev = board.enumerate()
    assert [(i["class"], i["subclass"]) for i in dev["interfaces"]] == CDC_FUNCTION * functions + REST


def test_ctrl_c_on_the_usb_console_stops_the_program(board):
    board.read_until(PROMPT)
    board.put_files({"code.py": "print('looping')\nwhile True:\n    pass\n"})
    board.open_console_port()
    board.read_until(b"looping\r\n")
    board.ctl.call("cdc_write", port=0, data="Aw==")  # Ctrl-C
    out = board.read_until(PROMPT)
    assert b"KeyboardInterrupt" in out


def test_the_console_port_carries_the_session(board):
    board.read_until(PROMPT)
    board.open_console_port()
    board.ctl.call("cdc_write", port=0, text="x")
    board.read_until(b">>> ")
    board.ctl.call("cdc_write", port=0, text="print(6 * 7)\r")
    # The simulator's front end is the host's terminal on the console port: its output arrives through the tap.
    assert board.read_until(b"42\r\n>>> ").endswith(b"print(6 * 7)\r\n42\r\n>>> ")


QUIET_MS = 750       # the drive's quiet time before a reload
NEXT_CYCLE_MS = 5400  # from a run's result blink to its next cycle (one flash)


def write_burst(board, lba, writes=4):
    """Blank writes about 100 ms apart; the board-clock (start, end) of each."""
    blank = base64.b64encode(bytes(512)).decode()
    times = []
    for _ in range(writes):
        start = board.ctl.call("led")["now_ms"]
        assert board.ctl.call("msc_write", lba=lba, data=blank)["status"] == 0
        times.append((start, board.ctl.call("led")["now_ms"]))
        time.sleep(0.1)
    return times


def test_the_reload_waits_for_the_last_of_several_writes(board):
    board.read_until(PROMPT)
    drive = Drive(board.ctl)
    last = drive.capacity() - 1   # free data space at the end of the volume
    for _ in range(5):
        # Right after a run the result blink's long pause lies ahead: a reload
        # that waited for it would come only with the blink's next cycle.
        board.wait_for_frame(GREEN)
        cycle = max(t for t, c in board.frames() if c == GREEN)
        times = write_burst(board, last)
        # A stall of the host between two writes longer than the quiet time
        # lets a reload in between, rightly: such a burst proves nothing.
        if all(b_end - a_start < QUIET_MS - 50 for (a_start, _), (_, b_end) in zip(times, times[1:])):
            break
        board.read_until(PROMPT)
        board.frames(clear=True)
    board.read_until(b"soft reboot\r\n")
    seen = board.ctl.call("led")["now_ms"]
    assert seen - times[-1][0] >= QUIET_MS - 20, (times, seen)
    assert seen < cycle + NEXT_CYCLE_MS, (cycle, times, seen)
    assert drive.fsck() == ""
