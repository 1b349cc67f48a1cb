"""A host tool's side of the raw REPL, written from the protocol alone.

Raw mode: the device answers Ctrl-A with "raw REPL; CTRL-B to exit\\r\\n>".
A program is sent followed by Ctrl-D; the device answers "OK", runs it, and
writes its output, 0x04, the error text (empty on success), 0x04 and the
prompt ">".

Raw-paste: the request 0x05 'A' 0x01 is answered "R" 0x01 with the window
size (two bytes, little endian) and one 0x01 granting the first window, or
"R" 0x00 when the device refuses (the client then sends the program the
plain way). Each further 0x01 grants another window; a 0x04 from the device
means it wants no more data. The client ends the data with 0x04, which the
device acknowledges with 0x04; output and error text follow as above.
"""
import os
import select
import subprocess
import time

WAIT = 30
BANNER = b"raw REPL; CTRL-B to exit\r\n>"


class DeviceError(AssertionError):
    pass


class RawRepl:
    def __init__(self, argv, cwd=None):
        self.proc = subprocess.Popen(argv, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                     stderr=subprocess.STDOUT, cwd=cwd)
        self.fd = self.proc.stdout.fileno()
        self.pending = b""
        self.grants = 0

    # -- bytes on the wire
    def write(self, data):
        self.proc.stdin.write(data)
        self.proc.stdin.flush()

    def _fill(self, timeout):
        ready, _, _ = select.select([self.fd], [], [], timeout)
        if not ready:
            return False
        chunk = os.read(self.fd, 65536)
        if not chunk:
            raise DeviceError(f"device closed its output; had {self.pending!r}")
        self.pending += chunk
        return True

    def read_exactly(self, n):
        deadline = time.monotonic() + WAIT
        while len(self.pending) < n:
            if not self._fill(max(0.0, deadline - time.monotonic())):
                raise DeviceError(f"wanted {n} bytes, got {self.pending!r}")
        out, self.pending = self.pending[:n], self.pending[n:]
        return out

    def read_until(self, token):
        deadline = time.monotonic() + WAIT
        while token not in self.pending:
            if not self._fill(max(0.0, deadline - time.monotonic())):
                raise DeviceError(f"never saw {token!r}; got {self.pending!r}")
        at = self.pending.index(token) + len(token)
        out, self.pending = self.pending[:at], self.pending[at:]
        return out

    # -- the dialogue
    def enter(self):
        """From the friendly REPL (or raw mode already): into raw mode at a clean prompt."""
        self.write(b"\x03\x01")
        self.read_until(BANNER)

    def leave(self):
        self.write(b"\x02")

    def _result(self):
        out = self.read_until(b"\x04")[:-1]
        err = self.read_until(b"\x04")[:-1]
        if self.read_exactly(1) != b">":
            raise DeviceError("no prompt after the run")
        return out, err

    def exec_raw(self, program):
        """Runs program the plain way; answers (output, error text)."""
        if isinstance(program, str):
            program = program.encode()
        self.write(program + b"\x04")
        if self.read_exactly(2) != b"OK":
            raise DeviceError(f"program refused: {self.pending!r}")
        return self._result()

    def exec_paste(self, program, request=b"A", interrupt_after=None):
        """Runs program through raw-paste, or the plain way when the device refuses.

        Answers (output, error text, whether raw-paste was used). With
        interrupt_after, Ctrl-C is sent after that many bytes instead of the end.
        """
        if isinstance(program, str):
            program = program.encode()
        self.write(b"\x05" + request + b"\x01")
        answer = self.read_exactly(2)
        if answer == b"R\x00":
            self.read_exactly(1)  # the prompt that follows a refusal
            return (*self.exec_raw(program), False)
        if answer != b"R\x01":
            raise DeviceError(f"unknown raw-paste answer {answer!r}")
        window = int.from_bytes(self.read_exactly(2), "little")
        self._send_windowed(program, window, interrupt_after)
        return (*self._result(), True)

    def _take_flow_control(self, wait):
        """Reads the device's flow-control bytes: 0x01 grants a window, 0x04 asks
        for no more data (answers False)."""
        while self.pending or self._fill(WAIT if wait else 0):
            wait = False
            b, self.pending = self.pending[:1], self.pending[1:]
            if b == b"\x04":
                return False
            if b != b"\x01":
                raise DeviceError(f"unexpected byte {b!r} during raw-paste")
            self.credit += self.window
            self.grants += 1
        if self.credit == 0:
            raise DeviceError("no window granted")
        return True

    def _send_windowed(self, data, window, interrupt_after):
        self.window, self.credit = window, 0
        limit = len(data) if interrupt_after is None else interrupt_after
        sent = 0
        while sent < limit:
            if not self._take_flow_control(wait=self.credit == 0):
                # The device stopped reading (a compile error): end the data all the same.
                self.write(b"\x04")
                return
            n = min(self.credit, limit - sent)
            self.write(data[sent:sent + n])
            sent += n
            self.credit -= n
        self.write(b"\x03" if interrupt_after is not None else b"\x04")
        while (b := self.read_exactly(1)) == b"\x01":
            self.grants += 1
        if b != b"\x04":
            raise DeviceError(f"end of data not acknowledged: {b!r}")

    def close(self):
        if self.proc.poll() is None:
            self.proc.kill()
        self.proc.wait()
        self.proc.stdin.close()
        self.proc.stdout.close()
