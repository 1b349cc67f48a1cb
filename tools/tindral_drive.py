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

From a shell:
    tools/tindral_drive.py SOCKET pull IMAGE
    tools/tindral_drive.py SOCKET push IMAGE      (writes the blocks that differ)
    tools/tindral_drive.py SOCKET copy LOCAL [NAME]
    tools/tindral_drive.py SOCKET ls
    tools/tindral_drive.py SOCKET fsck
"""
import base64
import os
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from tindral_control import Board, ControlError  # noqa: E402

BLOCK = 512
CHUNK = 64  # blocks per read command


class DriveError(Exception):
    pass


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
        r = subprocess.run(cmd, env=env, capture_output=True)
        if r.returncode != 0:
            raise DriveError("%s failed: %s" % (" ".join(cmd), r.stderr.decode(errors="replace")))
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


def main(argv):
    if len(argv) < 3:
        print(__doc__.split("From a shell:")[1], file=sys.stderr)
        return 2
    drive = Drive(Board(argv[1]))
    cmd, args = argv[2], argv[3:]
    if cmd == "pull" and len(args) == 1:
        with open(args[0], "wb") as f:
            f.write(drive.read_disk())
    elif cmd == "push" and len(args) == 1:
        with open(args[0], "rb") as f:
            new = f.read()
        print("%d blocks written" % drive.write_changes(drive.read_disk(), new))
    elif cmd == "copy" and len(args) in (1, 2):
        with open(args[0], "rb") as f:
            content = f.read()
        name = args[1] if len(args) == 2 else os.path.basename(args[0])
        print("%d blocks written" % drive.copy_in({name: content}))
    elif cmd == "ls" and not args:
        print(drive.listing(), end="")
    elif cmd == "fsck" and not args:
        report = drive.fsck()
        print(report or "clean")
        return 1 if report else 0
    else:
        print("unknown command; see --help", file=sys.stderr)
        return 2
    return 0


if __name__ == "__main__":
    try:
        sys.exit(main(sys.argv))
    except (ControlError, DriveError) as e:
        print("tindral_drive: %s" % e, file=sys.stderr)
        sys.exit(1)
