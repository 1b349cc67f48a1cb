"""The host tools as a person meets them on the command line: --help, the
default socket, one-line errors with their exit status when no board runs or
a request is wrong, and the drive's ls/cat/copy/rm/mkdir on a running board
(mtools over the same disk image is the oracle), with the read-only drive
explained in the user's words."""
import os
import socket
import subprocess

import pytest

from sim_board import PROMPT, ROOT, SimBoard

CONTROL = os.path.join(ROOT, "tools", "tindral_control.py")
DRIVE = os.path.join(ROOT, "tools", "tindral_drive.py")
FAILED, USAGE, NO_BOARD = 1, 2, 3


def tool(path, *args, env=None):
    return subprocess.run([path, *args], capture_output=True, text=True, timeout=120, env=env,
                          stdin=subprocess.DEVNULL)


def one_line_error(p, status, text):
    assert p.returncode == status, (p.stdout, p.stderr)
    assert "Traceback" not in p.stderr
    assert p.stderr.count("\n") == 1 and text in p.stderr, p.stderr


@pytest.mark.parametrize("path", [CONTROL, DRIVE])
def test_help_lists_the_commands_and_the_default_socket(path, tmp_path):
    assert os.access(path, os.X_OK)
    p = tool(path, "--help", env=dict(os.environ, HOME=str(tmp_path), TINDRAL_STATE=""))
    assert p.returncode == 0 and p.stderr == ""
    assert os.path.join(str(tmp_path), ".tindral", "board", "control.sock") in p.stdout.replace("\n", " ").replace(" ", "")
    commands = ["status", "reset", "button", "power", "touch", "console", "quit", "send"] if path == CONTROL else \
        ["ls", "cat", "copy", "rm", "mkdir", "pull", "push", "fsck"]
    for c in commands:
        assert c in p.stdout


@pytest.mark.parametrize("path,args", [(CONTROL, ["status"]), (DRIVE, ["ls"]), (DRIVE, ["cat", "code.py"])])
def test_without_a_board_the_tools_say_so_at_once(path, args, tmp_path):
    env = dict(os.environ, HOME=str(tmp_path), TINDRAL_STATE="")
    one_line_error(tool(path, *args, env=env), NO_BOARD, "no board runs on %s/.tindral/board/control.sock" % tmp_path)
    # A socket left by a board that is gone: refused at once, not after a long wait.
    stale = str(tmp_path / "stale.sock")
    s = socket.socket(socket.AF_UNIX)
    s.bind(stale)
    s.close()
    one_line_error(tool(path, "--socket", stale, *args), NO_BOARD, "no board answers on %s" % stale)


@pytest.mark.parametrize("path,args", [(CONTROL, ["button"]), (CONTROL, ["power", "maybe"]), (CONTROL, ["send"]),
                                       (DRIVE, []), (DRIVE, ["status"]), (DRIVE, ["rm"])])
def test_usage_mistakes_get_usage(path, args):
    p = tool(path, *args)
    assert p.returncode == USAGE and "usage:" in p.stderr and "Traceback" not in p.stderr


@pytest.fixture(scope="module")
def board():
    b = SimBoard()
    b.read_until(PROMPT)
    yield b
    b.close()


def test_control_requests_that_the_board_refuses(board):
    for args, text in [(["send", "button"], 'bad request: "pressed" is missing'),
                       (["button", "pressed=1"], None),
                       (["send", "button", "pressed=maybe"], "bad request: a value has the wrong type"),
                       (["nosuch"], "unknown command: nosuch"),
                       (["led", "clear"], "'clear' is not KEY=VALUE")]:
        p = tool(CONTROL, "--socket", board.sock, *args)
        if text is None:
            assert p.returncode == USAGE
            continue
        one_line_error(p, USAGE if "KEY=VALUE" in text else FAILED, text)


def test_control_commands_and_the_old_socket_first_form(board):
    p = tool(CONTROL, board.sock, "status")
    assert p.returncode == 0 and '"powered": true' in p.stdout
    assert tool(CONTROL, "-s", board.sock, "button", "down").returncode == 0
    assert board.ctl.call("status")["button"] is True
    assert tool(CONTROL, "-s", board.sock, "button", "up").returncode == 0
    assert board.ctl.call("status")["button"] is False
    p = tool(CONTROL, "-s", board.sock, "led", "clear=true")   # any command, without "send"
    assert p.returncode == 0 and '"frames"' in p.stdout


def test_drive_commands_on_a_running_board(board, tmp_path):
    def drive(*args):
        return tool(DRIVE, "--socket", board.sock, *args)

    local = tmp_path / "notes.txt"
    local.write_bytes(b"line one\nline two\n")
    assert drive("mkdir", "data").returncode == 0
    assert drive("copy", str(local), "data/notes.txt").returncode == 0
    assert drive("copy", str(local)).returncode == 0
    assert drive("cat", "data/notes.txt").stdout == "line one\nline two\n"
    assert drive("ls", "data").stdout == "data/notes.txt\n"
    top = drive("ls").stdout.splitlines()
    assert "data/" in top and "notes.txt" in top and "code.py" in top
    # The same disk read by mtools directly.
    image = str(tmp_path / "disk.img")
    assert drive("pull", image).returncode == 0
    env = dict(os.environ, MTOOLS_SKIP_CHECK="1")
    listed = subprocess.run(["mdir", "-b", "-i", image + "@@512", "::data"], env=env, capture_output=True, text=True)
    assert listed.stdout.split() == ["::/data/notes.txt"]

    one_line_error(drive("mkdir", "data"), FAILED, "data is already on the drive")
    one_line_error(drive("rm", "data"), FAILED, "data is a folder: rm -r removes it")
    one_line_error(drive("rm", "nosuch.py"), FAILED, "no nosuch.py on the drive")
    one_line_error(drive("cat", "nosuch.py"), FAILED, "no nosuch.py on the drive")
    one_line_error(drive("ls", "nosuch"), FAILED, "no folder nosuch on the drive")
    one_line_error(drive("copy", str(tmp_path / "absent")), USAGE, "cannot read")
    assert drive("rm", "notes.txt").returncode == 0
    assert drive("rm", "-r", "data").returncode == 0
    top = drive("ls").stdout.splitlines()
    assert "data/" not in top and "notes.txt" not in top
    p = drive("fsck")
    assert (p.returncode, p.stdout) == (0, "clean\n")


def test_a_drive_that_python_writes_is_explained():
    board = SimBoard()
    try:
        board.read_until(PROMPT)  # the first start has formatted the drive
        board.put_files({"boot.py": "import storage\nstorage.remount('/', readonly=False)\n"})
        board.read_until(PROMPT)
        local = os.path.join(board.dir, "x.py")
        with open(local, "w") as f:
            f.write("print(1)\n")
        for args in (["copy", local], ["rm", "code.py"], ["mkdir", "new"]):
            one_line_error(tool(DRIVE, "--socket", board.sock, *args), FAILED,
                           "the drive is read-only to the computer because a program on the board has it writable")
        assert tool(DRIVE, "--socket", board.sock, "cat", "boot.py").stdout.startswith("import storage")
    finally:
        board.close()


def test_reset_and_touch_from_the_command_line():
    board = SimBoard()
    try:
        board.read_until(PROMPT)
        p = tool(CONTROL, "-s", board.sock, "reset")
        assert (p.returncode, p.stdout) == (0, "the board restarted (start 2)\n")
        board.read_until(PROMPT)
        p = tool(CONTROL, "-s", board.sock, "touch")
        assert (p.returncode, p.stdout) == (0, "the board restarted into its bootloader\n"), p.stderr
        assert board.ctl.call("status")["bootloader"] == "uf2"
    finally:
        board.close()
