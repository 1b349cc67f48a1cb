"""Files over Bluetooth LE on a running board, as a person without a USB cable
reaches them: the board is reset with the boot button pressed in its blue
start-up window (discovery mode), a phone-like central pairs and edits
code.py, which the board reloads and runs; then it lists, reads, moves and
deletes files, first through the file-transfer client in tools/ as a
library, then as a user runs it from a shell. The drive is checked with
mtools after each change the board made."""
import os
import subprocess
import sys

import pytest

from sim_board import PROMPT, ROOT, SimBoard, boot_in_discovery_mode

sys.path.insert(0, os.path.join(ROOT, "tools"))

from tindral_ble import Peer  # noqa: E402
from tindral_ble_files import FileTransfer, TransferError  # noqa: E402
from tindral_drive import Drive  # noqa: E402

TOOL = os.path.join(ROOT, "tools", "tindral_ble_files.py")


@pytest.fixture(scope="module")
def board():
    b = SimBoard()
    b.read_until(PROMPT)
    boot_in_discovery_mode(b)
    yield b
    b.close()


@pytest.fixture(scope="module")
def files(board):
    return FileTransfer.connect(board.ctl)


def code(marker, size):
    text = b"print(%r)\n" % marker
    return text + b"#" * (size - len(text))


def test_an_uploaded_code_file_is_reloaded_and_runs(board, files):
    assert files.version() == 4
    windows = []
    files.write("/code.py", code("uploaded over BLE", 1300), on_window=lambda offset, free: windows.append(free))
    assert windows == [512, 512, 276, 0]
    out = board.read_until(b"Code done running.")
    assert b"code.py output:\r\nuploaded over BLE\r\n" in out
    assert files.read("/code.py") == code("uploaded over BLE", 1300)


def test_list_read_move_and_delete(board, files):
    files.mkdir("/notes")
    files.write("/notes/a.txt", b"first")
    listed = {e.name: (e.is_dir, e.size) for e in files.listdir("/")}
    assert listed["code.py"] == (False, 1300)
    assert listed["notes"] == (True, 0)
    files.move("/notes/a.txt", "/notes/b.txt")
    assert [(e.name, e.size) for e in files.listdir("/notes")] == [("b.txt", 5)]
    assert files.read("/notes/b.txt") == b"first"
    with pytest.raises(TransferError, match="error"):
        files.read("/notes/a.txt")
    with pytest.raises(TransferError, match="error"):
        files.delete("/")
    with pytest.raises(TransferError, match="error"):
        files.delete("/notes/..")
    assert "code.py" in {e.name for e in files.listdir("/")}
    files.delete("/notes")
    assert "notes" not in {e.name for e in files.listdir("/")}


def tool(board, *args):
    return subprocess.run([sys.executable, TOOL, "--socket", board.sock, *args], capture_output=True, timeout=120)


def test_the_command_line_tool_as_a_user_runs_it(board, tmp_path):
    local = tmp_path / "code.py"
    local.write_bytes(code("from the tool", 1300))
    put = tool(board, "put", str(local), "/code.py")
    assert put.returncode == 0, put.stderr
    assert b"code.py output:\r\nfrom the tool\r\n" in board.read_until(b"Code done running.")
    ls = tool(board, "ls", "/")
    assert ls.returncode == 0, ls.stderr
    assert "code.py\t1300" in ls.stdout.decode().splitlines()
    got = tool(board, "get", "/code.py", "-")
    assert got.stdout == local.read_bytes()
    assert tool(board, "mv", "/code.py", "/kept.py").returncode == 0
    missing = tool(board, "get", "/code.py", "-")
    assert missing.returncode == 1 and b"error" in missing.stderr
    assert tool(board, "rm", "/kept.py").returncode == 0
    board.power(False)
    listing = subprocess.run(["mdir", "-b", "-i", os.path.join(board.state, "qspi-flash.bin"), "::"],
                             env=dict(os.environ, MTOOLS_SKIP_CHECK="1"), capture_output=True).stdout.decode()
    assert "kept.py" not in listing and "code.py" not in listing
    board.power(True)


# The central goes out of range in the middle of an upload: the board gives
# the upload's write claim back, so the USB host plugged in afterwards gets a
# writable drive (a claim kept would refuse it until a reset).
def test_a_link_dropped_mid_upload_gives_the_drive_back():
    b = SimBoard()
    try:
        b.read_until(PROMPT)
        boot_in_discovery_mode(b)
        files = FileTransfer.connect(b.ctl, peer="dropper")

        class Dropped(Exception):
            pass

        def drop_after_the_first_window(offset, free):
            if offset > 0:
                b.ctl.call("ble_peer_disconnect", name="dropper")
                raise Dropped

        with pytest.raises(Dropped):
            files.write("/big.bin", b"x" * 2000, on_window=drop_after_the_first_window)
        # The board advertises again once it has dealt with the link's end.
        phone = Peer(b.ctl, "dropper")
        phone.scan()
        phone.wait("adv")
        drive = Drive(b.ctl)
        assert not drive.write_protected()
        drive.copy_in({"host.txt": b"from the host"})
        assert drive.read_file("host.txt") == b"from the host"
        assert drive.fsck() == ""
    finally:
        b.close()
