#!/usr/bin/env python3
"""The running board's USB drive, as a host computer sees it.

Over the control socket this plugs the simulated host in (when it is not),
reads the whole disk into a local image, lets mtools and fsck.fat work on
that image (the FAT volume sits behind the disk's boot record, at byte 512),
and writes back only the blocks that changed, as a host OS would after
copying files. Every write command ends with a sync, so the board sees each
as a finished host write (auto-reload follows for writes that reach the FAT
or the data area).

As a library:
    drive = Drive(Board(sock))
    drive.copy_in({"code.py": b"print('hi')\\n"})
    drive.fsck()                      # "" when clean

From a shell (tools/tindral_drive.py --help for the whole list; the socket
is ~/.tindral/board/control.sock unless --socket names another):
    tools/tindral_drive.py ls [DIR]
    tools/tindral_drive.py copy LOCAL [NAME]
    tools/tindral_drive.py cat NAME
    tools/tindral_drive.py rm [-r] NAME...
    tools/tindral_drive.py mkdir NAME
    tools/tindral_drive.py pull IMAGE
    tools/tindral_drive.py push IMAGE      (writes the blocks that differ)
    tools/tindral_drive.py fsck
"""
import base64
import os
import re
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import tindral_control as control  # noqa: E402
from tindral_control import ControlError  # noqa: E402

BLOCK = 512
CHUNK = 64  # blocks per read command


class DriveError(Exception):
    pass


def _mtools_fault(tool, said, status):
    """mtools' complaint in the drive's words: 'mdel: File "::x" not found' is 'no x on the drive'."""
    lines = said.strip().splitlines()
    if not lines:
        return "%s failed (status %d)" % (tool, status)
    line = lines[0]
    if line.startswith(tool + ": "):
        line = line[len(tool) + 2:]
    missing = re.match(r'File "::/?(.*)" not found', line)
    return "no %s on the drive" % missing.group(1) if missing else "%s: %s" % (tool, line)


class Drive:
    def __init__(self, board):
        self.board = board

    # ---- the USB side ----

    def plug_in(self):
        """Attaches and enumerates unless the drive already answers."""
        try:
            self.board.call("msc_capacity")
            return
        except ControlError:
            pass
        self.board.call("usb_attach")
        self.board.call("usb_enumerate", timeout_ms=5000)

    def capacity(self):
        self.plug_in()
        return self.board.call("msc_capacity")["blocks"]

    def read_disk(self):
        blocks = self.capacity()
        out = bytearray()
        for lba in range(0, blocks, CHUNK):
            count = min(CHUNK, blocks - lba)
            out += base64.b64decode(self.board.call("msc_read", lba=lba, count=count)["data"])
        return bytes(out)

    def write_protected(self):
        self.plug_in()
        return self.board.call("msc_write_protected")["write_protected"]

    def write_changes(self, old, new):
        """Writes each run of blocks where `new` differs from `old`; the count of blocks written."""
        if len(old) != len(new) or len(new) % BLOCK:
            raise DriveError("images differ in size")
        written = 0
        lba = 0
        blocks = len(new) // BLOCK
        while lba < blocks:
            if old[lba * BLOCK:(lba + 1) * BLOCK] == new[lba * BLOCK:(lba + 1) * BLOCK]:
                lba += 1
                continue
            start = lba
            while (lba < blocks and lba - start < CHUNK
                   and old[lba * BLOCK:(lba + 1) * BLOCK] != new[lba * BLOCK:(lba + 1) * BLOCK]):
                lba += 1
            data = base64.b64encode(new[start * BLOCK:lba * BLOCK]).decode()
            reply = self.board.call("msc_write", lba=start, data=data)
            if reply["status"] != 0:
                raise DriveError("write at block %d refused: sense %d/%02x" % (start, reply["sense_key"], reply["asc"]))
            written += lba - start
        # Done only once the drive says the blocks are on its flash.
        reply = self.board.call("msc_scsi", cdb="35" + "00" * 9)  # SYNCHRONIZE CACHE(10)
        if reply["status"] != 0:
            raise DriveError("cache sync refused: sense %d/%02x" % (reply["sense_key"], reply["asc"]))
        return written

    # ---- the image side ----

    @staticmethod
    def _mtools(image, *args):
        env = dict(os.environ, MTOOLS_SKIP_CHECK="1")
        cmd = [args[0], "-i", image + "@@%d" % BLOCK] + list(args[1:])
        r = subprocess.run(cmd, env=env, capture_output=True, stdin=subprocess.DEVNULL)
        if r.returncode != 0:
            raise DriveError(_mtools_fault(args[0], r.stderr.decode(errors="replace"), r.returncode))
        return r.stdout

    def edit(self, change):
        """Reads the disk, lets `change(image_path)` work on a copy, writes back what changed."""
        old = self.read_disk()
        with tempfile.TemporaryDirectory() as tmp:
            image = os.path.join(tmp, "disk.img")
            with open(image, "wb") as f:
                f.write(old)
            change(image, tmp)
            with open(image, "rb") as f:
                new = f.read()
        return self.write_changes(old, new)

    def copy_in(self, files):
        """Copies {name on the drive: bytes} onto the drive, replacing what is there."""
        def change(image, tmp):
            for name, content in files.items():
                local = os.path.join(tmp, "upload")
                with open(local, "wb") as f:
                    f.write(content)
                self._mtools(image, "mcopy", "-o", local, "::" + name)
        return self.edit(change)

    def remove(self, names):
        def change(image, tmp):
            for name in names:
                self._mtools(image, "mdel", "::" + name)
        return self.edit(change)

    def make_dirs(self, names):
        return self._each(names, "mmd")

    def remove_trees(self, names):
        return self._each(names, "mdeltree")

    def _each(self, names, tool):
        def change(image, tmp):
            for name in names:
                self._mtools(image, tool, "::" + name)
        return self.edit(change)

    def read_file(self, name):
        with tempfile.TemporaryDirectory() as tmp:
            image = os.path.join(tmp, "disk.img")
            with open(image, "wb") as f:
                f.write(self.read_disk())
            return self._mtools(image, "mtype", "::" + name)

    def listing(self):
        with tempfile.TemporaryDirectory() as tmp:
            image = os.path.join(tmp, "disk.img")
            with open(image, "wb") as f:
                f.write(self.read_disk())
            return self._mtools(image, "mdir", "-/", "-b", "::").decode()

    def fsck(self):
        """fsck.fat -n on the volume; "" when it is clean, else its report."""
        disk = self.read_disk()
        with tempfile.TemporaryDirectory() as tmp:
            part = os.path.join(tmp, "volume.img")
            with open(part, "wb") as f:
                f.write(disk[BLOCK:])
            r = subprocess.run(["fsck.fat", "-n", part], capture_output=True)
            return "" if r.returncode == 0 else r.stdout.decode(errors="replace")


# ---- the command line ----

READ_ONLY = ("the drive is read-only to the computer because a program on the board has it writable "
             "(storage.remount(\"/\", readonly=False) in boot.py); undo that and reset the board")


def writable(drive):
    """Refuses a write the board would turn away, in the user's words."""
    if drive.write_protected():
        raise DriveError(READ_ONLY)
    return drive


def read_local(path):
    try:
        with open(path, "rb") as f:
            return f.read()
    except OSError as e:
        raise control.UsageError("cannot read %s: %s" % (path, e.strerror))


def cmd_ls(drive, a):
    folder = "::/" + a.dir.strip("/")
    names = drive.listing().splitlines()
    if folder == "::/":
        inside = [n for n in names if "/" not in n[3:].rstrip("/")]
    else:
        if folder + "/" not in names:
            raise DriveError("no folder %s on the drive" % a.dir)
        inside = [n for n in names if n.startswith(folder + "/") and n != folder + "/"
                  and "/" not in n[len(folder) + 1:].rstrip("/")]
    for name in inside:
        print(name[3:])


def cmd_cat(drive, a):
    sys.stdout.buffer.write(drive.read_file(a.name))


def cmd_copy(drive, a):
    content = read_local(a.local)
    print("%d blocks written" % writable(drive).copy_in({a.name or os.path.basename(a.local): content}))


def kinds(drive, names):
    """{name: "folder", "file" or None} for names on the drive."""
    listed = drive.listing().splitlines()
    entry = lambda n: "::/" + n.strip("/")  # noqa: E731
    return {n: "folder" if entry(n) + "/" in listed else "file" if entry(n) in listed else None for n in names}


def cmd_rm(drive, a):
    found = kinds(drive, a.names)
    folders = [n for n, k in found.items() if k == "folder"]
    if folders and not a.recursive:
        raise DriveError("%s is a folder: rm -r removes it with all it holds" % folders[0])
    files = [n for n in a.names if n not in folders]
    writable(drive)
    written = drive.remove(files) if files else 0
    print("%d blocks written" % (written + (drive.remove_trees(folders) if folders else 0)))


def cmd_mkdir(drive, a):
    for name, kind in kinds(drive, a.names).items():
        if kind is not None:
            raise DriveError("%s is already on the drive" % name)
    print("%d blocks written" % writable(drive).make_dirs(a.names))


def cmd_pull(drive, a):
    disk = drive.read_disk()
    with open(a.image, "wb") as f:
        f.write(disk)


def cmd_push(drive, a):
    new = read_local(a.image)
    print("%d blocks written" % writable(drive).write_changes(drive.read_disk(), new))


def cmd_fsck(drive, a):
    report = drive.fsck()
    print(report or "clean")
    return 1 if report else 0


COMMANDS = {
    "ls": (cmd_ls, "list a folder of the drive (the top by default; folders end in /)"),
    "cat": (cmd_cat, "print a file of the drive"),
    "copy": (cmd_copy, "copy a local file onto the drive (replacing one of the same name)"),
    "rm": (cmd_rm, "remove files (and with -r folders) from the drive"),
    "mkdir": (cmd_mkdir, "make folders on the drive"),
    "pull": (cmd_pull, "save the whole disk as an image file"),
    "push": (cmd_push, "write an image file's blocks that differ onto the disk"),
    "fsck": (cmd_fsck, "check the volume with fsck.fat (status 1 when it finds faults)"),
}


def parser():
    ap, p = control.command_parser("tindral_drive.py", "The running simulated board's USB drive, as a computer sees it.",
                                   "the drive or the board", COMMANDS)
    p["ls"].add_argument("dir", nargs="?", default="", metavar="DIR")
    p["cat"].add_argument("name", metavar="NAME")
    p["copy"].add_argument("local", metavar="LOCAL")
    p["copy"].add_argument("name", nargs="?", metavar="NAME", help="its name on the drive (default: LOCAL's name)")
    p["rm"].add_argument("-r", "--recursive", action="store_true", help="remove folders and what they hold")
    p["rm"].add_argument("names", nargs="+", metavar="NAME")
    p["mkdir"].add_argument("names", nargs="+", metavar="NAME")
    p["pull"].add_argument("image", metavar="IMAGE")
    p["push"].add_argument("image", metavar="IMAGE")
    return ap


def main(argv):
    args = parser().parse_args(control.split_socket(argv[1:], COMMANDS))

    def run():
        try:
            return COMMANDS[args.command][0](Drive(control.connect(args.socket)), args)
        except DriveError as e:
            raise ControlError(str(e))
    return control.run_cli("tindral_drive", run)


if __name__ == "__main__":
    sys.exit(main(sys.argv))
