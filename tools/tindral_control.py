#!/usr/bin/env python3
"""Client for the simulated board's control socket.

One JSON request per line, one JSON reply per line. The board restarts its
process on every reset, so the client reconnects whenever the socket closes.

As a library:
    board = Board("/path/to/control.sock")
    board.call("button", pressed=True)
    board.console_write(b"\\x03")
    text = board.console_read()

From a shell:
    tools/tindral_control.py SOCKET status
    tools/tindral_control.py SOCKET button pressed=true
    tools/tindral_control.py SOCKET console   (type into the console, Ctrl-] leaves)
"""
import base64
import json
import os
import socket
import subprocess
import sys
import time


class ControlError(Exception):
    pass


class Board:
    def __init__(self, path, connect_timeout=10.0):
        self.path = path
        self.connect_timeout = connect_timeout
        self.sock = None
        self.pending = b""

    def _connect(self):
        deadline = time.monotonic() + self.connect_timeout
        while True:
            s = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
            try:
                s.connect(self.path)
                self.sock = s
                self.pending = b""
                return
            except OSError:
                s.close()
                if time.monotonic() > deadline:
                    raise
                time.sleep(0.02)

    def close(self):
        if self.sock is not None:
            self.sock.close()
            self.sock = None

    def _exchange(self, line):
        if self.sock is None:
            self._connect()
        self.sock.sendall(line)
        while b"\n" not in self.pending:
            chunk = self.sock.recv(65536)
            if not chunk:
                raise ConnectionError("control socket closed")
            self.pending += chunk
        reply, self.pending = self.pending.split(b"\n", 1)
        return json.loads(reply)

    def call(self, cmd, **args):
        """Sends one command and returns its reply; raises ControlError for {"ok": false}."""
        line = (json.dumps(dict(args, cmd=cmd)) + "\n").encode()
        try:
            reply = self._exchange(line)
        except (ConnectionError, BrokenPipeError, OSError):
            # The board restarted under this connection: one more try on a new one.
            self.close()
            reply = self._exchange(line)
        if not reply.get("ok"):
            raise ControlError(reply.get("error", "failed"))
        return reply

    def restarting(self, cmd, **args):
        """Sends a command after which the board restarts, and waits for the new instance."""
        before = self.call("status")["pid"]
        starts = self.call("status")["starts"]
        self.call(cmd, **args)
        self.close()
        deadline = time.monotonic() + self.connect_timeout
        while time.monotonic() < deadline:
            try:
                st = self.call("status")
                if st["starts"] > starts:
                    return st
            except (ControlError, OSError):
                pass
            time.sleep(0.02)
        raise TimeoutError("the board did not restart (pid %d)" % before)

    def console_write(self, data):
        if isinstance(data, str):
            data = data.encode()
        self.call("console_write", data=base64.b64encode(data).decode())

    def console_read(self):
        return base64.b64decode(self.call("console_read")["data"])

    def led_frames(self, clear=False):
        return self.call("led", clear=clear)


def _interactive(board):
    import termios
    import tty
    import select
    fd = sys.stdin.fileno()
    old = termios.tcgetattr(fd)
    tty.setraw(fd)
    try:
        while True:
            r, _, _ = select.select([fd], [], [], 0.05)
            if r:
                data = os.read(fd, 256)
                if b"\x1d" in data:
                    return
                board.console_write(data)
            out = board.console_read()
            if out:
                os.write(sys.stdout.fileno(), out)
    finally:
        termios.tcsetattr(fd, termios.TCSADRAIN, old)


def _value(text):
    try:
        return json.loads(text)
    except ValueError:
        return text


def main(argv):
    if len(argv) < 3:
        print(__doc__, file=sys.stderr)
        return 2
    board = Board(argv[1])
    if argv[2] == "console":
        _interactive(board)
        return 0
    args = dict(a.split("=", 1) for a in argv[3:])
    reply = board.call(argv[2], **{k: _value(v) for k, v in args.items()})
    print(json.dumps(reply, indent=1))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
