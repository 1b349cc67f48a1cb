"""What a host was told it wrote is on the flash: the drive tool copies files
onto the running board's drive over USB (mtools on an image of the disk, the
changed blocks written back, then the cache sync), and the board is reset or
its power cut at a spread of delays after the tool reported done, while the
board may still be auto-reloading or writing back. After the restart every
file the host was told was written reads back as written through the USB
drive (mtools), a removed file stays removed, and fsck.fat finds the volume
clean. The copies land in clusters that held a file just removed, so stale
bytes would show."""
import os
import subprocess
import sys
import tempfile
import time

import pytest

from drive_support import pattern
from sim_board import PROMPT, SimBoard

sys.path.insert(0, os.path.join(os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__)))), "tools"))

from tindral_drive import BLOCK, Drive  # noqa: E402

DELAYS = [0, 0.05, 0.2, 0.5, 1.2]
EVENTS = ["reset", "power"]


@pytest.fixture
def board():
    b = SimBoard()
    yield b
    b.close()


def restart(board, drive, event):
    """Resets or power-cycles the board and waits until the host has its drive again."""
    if event == "reset":
        board.reset()
        board.text = b""
    else:
        board.power(False)
        board.power(True)
    board.read_until(PROMPT)
    return drive.capacity()


def check_drive(drive, want, gone):
    """Every file of `want` reads back as written, none of `gone` is there, fsck.fat is content."""
    disk = drive.read_disk()
    with tempfile.TemporaryDirectory() as tmp:
        image = os.path.join(tmp, "disk.img")
        with open(image, "wb") as f:
            f.write(disk)
        names = drive._mtools(image, "mdir", "-b", "::").decode().split()
        for name, content in want.items():
            assert drive._mtools(image, "mtype", "::" + name) == content, name
        for name in gone:
            assert "::/" + name not in names, name
        volume = os.path.join(tmp, "volume.img")
        with open(volume, "wb") as f:
            f.write(disk[BLOCK:])
        r = subprocess.run(["fsck.fat", "-n", volume], capture_output=True, text=True)
        lines = [line for line in (r.stdout + r.stderr).splitlines() if line.strip()]
        assert r.returncode == 0 and len(lines) == 2, r.stdout + r.stderr


def test_files_the_host_wrote_survive_a_reset_or_power_cut_after_any_delay(board):
    board.read_until(PROMPT)
    drive = Drive(board.ctl)
    want = {}
    for round_, (event, delay) in enumerate((e, d) for e in EVENTS for d in DELAYS):
        seed = 10 * round_
        drive.copy_in({"old.bin": pattern(5000, seed)})
        drive.remove(["old.bin"])
        files = {
            "boot.py": b"# round %d\n" % round_,
            "new%d.bin" % round_: pattern(681, seed + 1),
            "keep.bin": pattern(9000 + 300 * round_, seed + 2),
        }
        drive.copy_in(files)
        want.update(files)
        time.sleep(delay)
        restart(board, drive, event)
        try:
            check_drive(drive, want, ["old.bin"])
        except AssertionError as e:
            raise AssertionError("%s %.2f s after the copy: %s" % (event, delay, e)) from None
