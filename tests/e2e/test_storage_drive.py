"""Who writes the ZINNWORTH drive, seen from both sides of a running board:
Python's writes are refused while the USB host is the writer, boot.py's
storage.remount makes Python the writer (the host then sees the drive
write-protected), storage.disable_usb_drive in boot.py leaves the drive out
of the USB device, and a host that holds its claim is never made a reader
under its feet: remount refuses until the drive is switched off."""
import os
import sys

import pytest

from sim_board import PROMPT, SimBoard

sys.path.insert(0, os.path.join(os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__)))), "tools"))

from tindral_drive import Drive  # noqa: E402

WRITER = """
try:
    with open("/from_python.txt", "w") as f:
        f.write("written by python")
    print("write ok")
except OSError as e:
    print("write refused", e.args[0])
"""
MSC = (8, 6)


@pytest.fixture
def board():
    b = SimBoard()
    b.read_until(PROMPT)
    yield b
    b.close()


def interfaces(board):
    dev = board.enumerate()
    return [(i["class"], i["subclass"]) for i in dev["interfaces"]]


def test_python_writes_only_after_boot_py_remounted_the_drive(board):
    board.put_files({"code.py": WRITER})
    assert b"write refused 30\r\n" in board.read_until(PROMPT)

    board.put_files({"boot.py": "import storage\nstorage.remount('/', readonly=False)\n"})
    assert b"write ok\r\n" in board.read_until(PROMPT)
    drive = Drive(board.ctl)
    assert drive.write_protected()
    assert drive.read_file("from_python.txt") == b"written by python"
    assert drive.fsck() == ""


def test_disable_usb_drive_in_boot_py_leaves_the_drive_out(board):
    assert MSC in interfaces(board)
    board.put_files({"boot.py": "import storage\nstorage.disable_usb_drive()\n", "code.py": WRITER})
    assert MSC not in interfaces(board)
    assert b"write ok\r\n" in board.read_until(PROMPT)


HOST_CLAIM = """
import storage, supervisor
print("usb connected", supervisor.runtime.usb_connected)

def attempt(what, f, *args):
    try:
        f(*args)
        print(what, "ok")
    except Exception as e:
        print(what, type(e).__name__, e)

attempt("remount", storage.remount, "/", False)
attempt("disable", storage.disable_usb_drive)
storage.unsafe_disable_usb_drive()
""" + WRITER + """
attempt("remount after disable", storage.remount, "/", True)
storage.enable_usb_drive()
"""


def test_the_hosts_claim_holds_until_the_drive_is_switched_off(board):
    drive = Drive(board.ctl)
    assert not drive.write_protected()  # the host's first status query takes the claim
    drive.copy_in({"code.py": HOST_CLAIM.encode()})
    out = board.read_until(PROMPT)
    assert (b"usb connected True\r\n"
            b"remount RuntimeError Cannot remount path when visible via USB.\r\n"
            b"disable RuntimeError Cannot change USB devices now\r\n"
            b"write ok\r\n"
            b"remount after disable ok\r\n") in out, out
    assert not drive.write_protected(), "enabling the drive gives it back to the host"
    assert drive.read_file("from_python.txt") == b"written by python"
    assert drive.fsck() == ""


def test_erase_filesystem_makes_a_fresh_drive_and_restarts(board):
    board.put_files({"code.py": "import storage\nprint('erasing')\nstorage.erase_filesystem()\n",
                     "keep.txt": "user data"})
    assert b"erasing\r\n" in board.read_until(b"erasing\r\n")
    out = board.read_until(PROMPT)
    assert b"code.py output:\r\nHello World!\r\n" in out, out
    drive = Drive(board.ctl)
    names = drive.listing()
    assert "keep.txt" not in names and "code.py" in names, names
    assert drive.fsck() == ""
