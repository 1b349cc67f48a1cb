"""Support for the drive tests: Python runs on the simulated drive, the FAT
volume as host tools see it, and file trees.

The ZINNWORTH volume starts at offset 0 of the flash file "qspi-flash.bin" in
the state directory and spans 4088 blocks of 512 bytes; the chip's last 4 KB
page is the page cache's scratch space. mtools reach it in place
("-i FILE@@0"); fsck.fat gets an extracted image.
"""
import os
import shutil
import subprocess

BUILD = os.environ.get("TINDRAL_BUILD", os.path.join(os.path.dirname(__file__), "..", "..", "build"))
RUN = os.path.join(BUILD, "tindral-run")
FLASH_FILE = "qspi-flash.bin"
VOLUME_BYTES = 4088 * 512
POWER_CUT_STATUS = 4
TOOL_ENV = dict(os.environ, MTOOLS_SKIP_CHECK="1", LC_ALL="C.UTF-8")

DEFAULT_TREE = {
    ".fseventsd": None,
    ".fseventsd/no_log": b"",
    ".metadata_never_index": b"",
    ".Trashes": b"",
    ".Trash-1000": b"",
    "sd": None,
    "sd/placeholder.txt": b"SD cards mounted at /sd will hide this file from Python.\n",
    "settings.toml": b"",
    "code.py": b'print("Hello World!")\n',
    "lib": None,
}


def run_py(state, code, tmp_path, cut_after=None, stats=None):
    """Runs `code` on the drive in `state`; the finished process."""
    prog = tmp_path / "prog.py"
    prog.write_text(code)
    env = dict(os.environ)
    env.pop("TINDRAL_CUT_POWER_AFTER", None)
    if cut_after is not None:
        env["TINDRAL_CUT_POWER_AFTER"] = str(cut_after)
    cmd = [RUN, "--drive", str(state)]
    if stats:
        cmd += ["--stats", str(stats)]
    return subprocess.run(cmd + [prog.name], cwd=tmp_path, env=env, stdin=subprocess.DEVNULL,
                          capture_output=True, timeout=120)


def run_ok(state, code, tmp_path):
    p = run_py(state, code, tmp_path)
    assert p.returncode == 0, p.stdout.decode(errors="replace") + p.stderr.decode(errors="replace")
    return p.stdout.decode().replace("\r\n", "\n")


def flash_arg(state):
    return f"{state}/{FLASH_FILE}@@0"


def tool(*args):
    p = subprocess.run(list(args), env=TOOL_ENV, capture_output=True, text=True)
    assert p.returncode == 0, f"{args}: {p.stdout}{p.stderr}"
    return p.stdout


def image(state, tmp_path, name="volume.img"):
    """The volume as a file of its own, for fsck.fat."""
    with open(os.path.join(state, FLASH_FILE), "rb") as f:
        data = f.read(VOLUME_BYTES)
    path = tmp_path / name
    path.write_bytes(data)
    return path


def fsck(state, tmp_path):
    """fsck.fat -n's exit status and report."""
    p = subprocess.run(["fsck.fat", "-n", str(image(state, tmp_path))], capture_output=True, text=True)
    return p.returncode, p.stdout + p.stderr


def assert_clean(state, tmp_path):
    """A clean check prints only its banner and the summary line."""
    rc, report = fsck(state, tmp_path)
    lines = [line for line in report.splitlines() if line.strip()]
    assert rc == 0 and len(lines) == 2, report


def mtools_tree(state, tmp_path):
    """{path: bytes, or None for a directory} of the whole volume, through mtools."""
    out = tmp_path / "mtools-out"
    shutil.rmtree(out, ignore_errors=True)
    out.mkdir()
    if tool("mdir", "-b", "-i", flash_arg(state), "::").strip():
        tool("mcopy", "-s", "-n", "-m", "-i", flash_arg(state), "::*", str(out) + "/")
    return host_tree(out)


def host_tree(root):
    tree = {}
    for dirpath, dirnames, filenames in os.walk(root):
        rel = os.path.relpath(dirpath, root)
        for d in dirnames:
            tree[os.path.normpath(os.path.join(rel, d))] = None
        for n in filenames:
            with open(os.path.join(dirpath, n), "rb") as f:
                tree[os.path.normpath(os.path.join(rel, n))] = f.read()
    return tree


def pattern(size, seed):
    """The bytes both sides make for a file: a 251-byte cycle that depends on seed."""
    cycle = bytes((seed * 7 + i * 13) % 251 for i in range(251))
    return (cycle * (size // 251 + 1))[:size]


# The same function for the firmware's side, so programs need no data from here.
PATTERN_SOURCE = """
def pattern(size, seed):
    cycle = bytes((seed * 7 + i * 13) % 251 for i in range(251))
    return (cycle * (size // 251 + 1))[:size]
"""

# A block device in Python over a bytearray, for volumes that programs mount.
RAMDISK = '''
import os, storage

class RAMDisk:
    def __init__(self, data):
        self.data = data
    def readblocks(self, block, buf):
        buf[:] = self.data[block * 512: block * 512 + len(buf)]
    def writeblocks(self, block, buf):
        self.data[block * 512: block * 512 + len(buf)] = buf
    def ioctl(self, op, arg):
        return len(self.data) // 512 if op == 4 else 512 if op == 5 else 0
'''
