#!/usr/bin/env python3
"""Files on the simulated board's drive over Bluetooth LE, as a phone reaches them.

A scripted central on the board's air (the control socket's ble_ commands)
connects to the board, pairs (or encrypts with the bond it kept), subscribes
to the file-transfer service's transfer characteristic and speaks its
protocol: requests written without response, replies read back from the
notifications as one byte stream.

From a shell, against a running `./dev board`:
    tools/tindral_ble_files.py ls /
    tools/tindral_ble_files.py put code.py /code.py
    tools/tindral_ble_files.py get /boot_out.txt -
    tools/tindral_ble_files.py mkdir /lib/mine
    tools/tindral_ble_files.py mv /code.py /old.py
    tools/tindral_ble_files.py rm /old.py

The central stays connected between commands, so the next one starts at
once; its bond is kept beside the board's control socket, so after a reset
of the board (which starts its peers afresh) it encrypts again without a
new pairing. The board must be advertising for the first connection (its
start-up window, or a bond).

As a library:
    files = FileTransfer.connect(Board(sock))
    files.write("/code.py", b"print(1)\\n")
    for entry in files.listdir("/"): print(entry.name, entry.size)
"""
import argparse
import base64
import collections
import json
import os
import struct
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from tindral_control import Board, ControlError, NoBoardError, ble_gatt, default_socket  # noqa: E402

TRANSFER_UUID = "b7d10200-4669-6c65-5472-616e73666572"
VERSION_UUID = "b7d10100-4669-6c65-5472-616e73666572"
CCC_UUID = "2902"

READ, READ_DATA, READ_PACING = 0x10, 0x11, 0x12
WRITE, WRITE_PACING, WRITE_DATA = 0x20, 0x21, 0x22
DELETE, DELETE_STATUS = 0x30, 0x31
MKDIR, MKDIR_STATUS = 0x40, 0x41
LISTDIR, LISTDIR_ENTRY = 0x50, 0x51
MOVE, MOVE_STATUS = 0x60, 0x61

OK, ERROR, NO_FILE, PROTOCOL_ERROR, READ_ONLY = 1, 2, 3, 4, 5
STATUS_TEXT = {ERROR: "error", NO_FILE: "no such file or directory",
               PROTOCOL_ERROR: "protocol error", READ_ONLY: "read-only (another writer holds the drive)"}

# Fixed parts of the replies, after the command byte is known.
REPLY_HEADER = {READ_DATA: 16, WRITE_PACING: 20, DELETE_STATUS: 2, MKDIR_STATUS: 16,
                LISTDIR_ENTRY: 28, MOVE_STATUS: 2}

Entry = collections.namedtuple("Entry", "name is_dir size mtime_ns")


class TransferError(Exception):
    def __init__(self, what, status):
        super().__init__("%s: %s" % (what, STATUS_TEXT.get(status, "status %d" % status)))
        self.status = status


class FileTransfer:
    def __init__(self, board, peer, handle, mtu):
        self.board = board
        self.peer = peer
        self.handle = handle
        self.packet = min(mtu - 3, 512)
        self.stream = b""

    # ---- the link -------------------------------------------------------

    @classmethod
    def connect(cls, board, peer="files", address="C0:F1:1E:00:00:01", mtu=247, bond_file=None, timeout=60.0):
        """A central connected, encrypted and subscribed: reused when it already is."""
        link = _link(board, peer)
        if link is None:
            _add_peer(board, peer, address, mtu, bond_file)
            board.call("ble_peer_connect", name=peer)
            _wait(board, peer, ("connected",), timeout)
            link = _link(board, peer)
        if not link.get("security", 1) > 1:
            board.call("ble_peer_pair", name=peer)
            _wait(board, peer, ("encrypted",), timeout)
            _keep_bonds(board, peer, bond_file)
        mtu = ble_gatt(board, peer, "mtu")["mtu"]
        handle = _transfer_handle(board, peer)
        files = cls(board, peer, handle, mtu)
        files._gatt("subscribe", handle=_ccc_handle(board, peer, handle))
        return files

    def version(self):
        handle = _find(self.board, self.peer, VERSION_UUID)
        data = base64.b64decode(self._gatt("read", handle=handle)["data"])
        return struct.unpack("<I", data)[0]

    def _gatt(self, op, **args):
        reply = ble_gatt(self.board, self.peer, op, **args)
        if reply.get("status", 0):
            raise ControlError("%s: ATT error 0x%02x" % (op, reply["status"]))
        return reply

    def _send(self, request):
        for at in range(0, len(request), self.packet):
            data = base64.b64encode(request[at:at + self.packet]).decode()
            while ble_gatt(self.board, self.peer, "write_command", handle=self.handle, data=data)["result"] in (-11, -12):
                time.sleep(0.002)

    def _take(self, count, timeout=60.0):
        deadline = time.monotonic() + timeout
        while len(self.stream) < count:
            if time.monotonic() > deadline:
                raise TimeoutError("the board sent %d of %d reply bytes" % (len(self.stream), count))
            reply = ble_gatt(self.board, self.peer, "notifications", count=1, wait_ms=1000)
            for v in reply["values"]:
                if v["handle"] == self.handle:
                    self.stream += base64.b64decode(v["data"])
        taken, self.stream = self.stream[:count], self.stream[count:]
        return taken

    def _reply(self, expected):
        """The next reply's header (as bytes), which must answer with `expected`."""
        head = self._take(2)
        if head[1] == PROTOCOL_ERROR and head[0] != expected:
            raise TransferError("the board expected command 0x%02x" % head[0], PROTOCOL_ERROR)
        if head[0] != expected:
            raise TransferError("unexpected reply 0x%02x" % head[0], ERROR)
        return head + self._take(REPLY_HEADER[expected] - 2)

    # ---- the requests ---------------------------------------------------

    def read(self, path, chunk=4096):
        raw = path.encode()
        self._send(struct.pack("<BBHII", READ, 0, len(raw), 0, chunk) + raw)
        data = b""
        while True:
            _, status, _, offset, total, size = struct.unpack("<BBHIII", self._reply(READ_DATA))
            if status != OK:
                raise TransferError("read " + path, status)
            data += self._take(size)
            if offset + size >= total:
                return data
            self._send(struct.pack("<BBHII", READ_PACING, OK, 0, len(data), chunk))

    def write(self, path, data, mtime_ns=None, on_window=None):
        """Returns the modification time the board stored, in nanoseconds; on_window(offset,
        free_space) hears each window the board offers."""
        raw = path.encode()
        mtime_ns = time.time_ns() if mtime_ns is None else mtime_ns
        self._send(struct.pack("<BBHIQI", WRITE, 0, len(raw), 0, mtime_ns, len(data)) + raw)
        while True:
            _, status, _, offset, stamp, free = struct.unpack("<BBHIQI", self._reply(WRITE_PACING))
            if status != OK:
                raise TransferError("write " + path, status)
            if on_window:
                on_window(offset, free)
            if free == 0:
                return stamp
            piece = data[offset:offset + free]
            self._send(struct.pack("<BBHII", WRITE_DATA, OK, 0, offset, len(piece)) + piece)

    def delete(self, path):
        raw = path.encode()
        self._send(struct.pack("<BBH", DELETE, 0, len(raw)) + raw)
        self._status(DELETE_STATUS, "delete " + path)

    def mkdir(self, path, mtime_ns=None):
        raw = path.encode()
        mtime_ns = time.time_ns() if mtime_ns is None else mtime_ns
        self._send(struct.pack("<BBHIQ", MKDIR, 0, len(raw), 0, mtime_ns) + raw)
        status = self._reply(MKDIR_STATUS)[1]
        if status != OK:
            raise TransferError("mkdir " + path, status)

    def move(self, old, new):
        a, b = old.encode(), new.encode()
        self._send(struct.pack("<BBHH", MOVE, 0, len(a), len(b)) + a + b"/" + b)
        self._status(MOVE_STATUS, "move %s to %s" % (old, new))

    def listdir(self, path):
        raw = path.encode()
        self._send(struct.pack("<BBH", LISTDIR, 0, len(raw)) + raw)
        entries = []
        while True:
            _, status, name_len, index, count, flags, mtime, size = struct.unpack(
                "<BBHIIIQI", self._reply(LISTDIR_ENTRY))
            if status != OK:
                raise TransferError("list " + path, status)
            if index >= count:
                return entries
            name = self._take(name_len).decode("utf-8", "replace")
            entries.append(Entry(name, bool(flags & 1), size, mtime))

    def _status(self, expected, what):
        status = self._reply(expected)[1]
        if status != OK:
            raise TransferError(what, status)


# ---- the scripted central ---------------------------------------------------

def _link(board, peer):
    try:
        return board.call("ble_peer_events", name=peer)["link"]
    except ControlError:
        return None


def _add_peer(board, peer, address, mtu, bond_file):
    try:
        board.call("ble_peer_remove", name=peer)
    except ControlError:
        pass
    bonds = []
    if bond_file and os.path.exists(bond_file):
        with open(bond_file) as f:
            bonds = json.load(f)
    board.call("ble_peer_add", name=peer, role="central", address=address, mtu=mtu, bonds=bonds)


def _keep_bonds(board, peer, bond_file):
    if bond_file:
        with open(bond_file, "w") as f:
            json.dump(board.call("ble_peer_bonds", name=peer)["bonds"], f)


def _wait(board, peer, whats, timeout):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        for e in board.call("ble_peer_events", name=peer, clear=True)["events"]:
            if e["what"] in whats:
                return e
            if e["what"] in ("connect_failed", "pair_failed", "encrypt_failed", "disconnected"):
                raise ConnectionError("%s: %s (0x%02x)" % (peer, e["what"], e["code"]))
        time.sleep(0.01)
    raise TimeoutError("%s saw none of %s in %.0f s (is the board advertising?)" % (peer, whats, timeout))


def _find(board, peer, uuid):
    found = ble_gatt(board, peer, "characteristics", start=1, end=0xFFFF)["characteristics"]
    for c in found:
        if c["uuid"].lower() == uuid:
            return c["value_handle"]
    raise ConnectionError("the board serves no file-transfer service")


def _transfer_handle(board, peer):
    return _find(board, peer, TRANSFER_UUID)


def _ccc_handle(board, peer, value_handle):
    for d in ble_gatt(board, peer, "descriptors", start=value_handle + 1, end=value_handle + 3)["descriptors"]:
        if d["uuid"].lower() == CCC_UUID:
            return d["handle"]
    raise ConnectionError("the transfer characteristic has no notifications")


# ---- the command line ---------------------------------------------------------

def main(argv):
    p = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    p.add_argument("--socket", default=default_socket())
    p.add_argument("--peer", default="files", help="the scripted central's name")
    p.add_argument("--address", default="C0:F1:1E:00:00:01")
    p.add_argument("--mtu", type=int, default=247, help="the ATT MTU the central asks for")
    sub = p.add_subparsers(dest="cmd", required=True)
    sub.add_parser("ls", help="list a directory").add_argument("path", nargs="?", default="/")
    g = sub.add_parser("get", help="copy a file from the board (LOCAL - for standard output)")
    g.add_argument("remote")
    g.add_argument("local", nargs="?")
    u = sub.add_parser("put", help="copy a file to the board")
    u.add_argument("local")
    u.add_argument("remote")
    sub.add_parser("rm", help="delete a file or a directory with everything in it").add_argument("path")
    sub.add_parser("mkdir", help="make a directory").add_argument("path")
    m = sub.add_parser("mv", help="move or rename")
    m.add_argument("old")
    m.add_argument("new")
    args = p.parse_args(argv)
    bond_file = os.path.join(os.path.dirname(os.path.abspath(args.socket)), "ble-files-bonds.json")
    try:
        files = FileTransfer.connect(Board(args.socket), args.peer, args.address, args.mtu, bond_file)
        run(files, args)
    except NoBoardError as e:
        print(e, file=sys.stderr)
        return 3
    except (TransferError, ConnectionError, TimeoutError, ControlError, OSError) as e:
        print("tindral_ble_files: %s" % e, file=sys.stderr)
        return 1
    return 0


def run(files, args):
    if args.cmd == "ls":
        for e in files.listdir(args.path):
            print("%s%s\t%d" % (e.name, "/" if e.is_dir else "", e.size))
    elif args.cmd == "get":
        data = files.read(args.remote)
        local = args.local or os.path.basename(args.remote)
        if local == "-":
            sys.stdout.buffer.write(data)
        else:
            with open(local, "wb") as f:
                f.write(data)
    elif args.cmd == "put":
        with open(args.local, "rb") as f:
            files.write(args.remote, f.read())
    elif args.cmd == "rm":
        files.delete(args.path)
    elif args.cmd == "mkdir":
        files.mkdir(args.path)
    elif args.cmd == "mv":
        files.move(args.old, args.new)


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
