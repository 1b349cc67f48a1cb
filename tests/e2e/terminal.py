"""A person at a terminal: tindral-run on a pseudo-terminal, typed at byte by byte.

Reads collect everything the program wrote, so a test can compare exact
bytes. Nothing is typed before the program has shown its first prompt,
because until then the terminal may still be in its cooked mode.
"""
import os
import select
import signal
import subprocess
import termios
import time

BUILD = os.environ.get("TINDRAL_BUILD", os.path.join(os.path.dirname(__file__), "..", "..", "build"))
RUNNER = os.path.join(BUILD, "tindral-run")
# Generous: the machine may be loaded; these bound waits, they assert no speed.
WAIT = 30


def board_description():
    p = subprocess.run([RUNNER, "-c", "import sys; print(sys.implementation._machine, end='')"],
                       stdin=subprocess.DEVNULL, capture_output=True, timeout=WAIT, check=True)
    return p.stdout.decode()


def banner():
    return ("Brindlex Tindral 11.0.0-beta.0 on 2026-11-24; " + board_description()).encode()


class Terminal:
    def __init__(self, *args, cwd=None):
        self.master, self.slave = os.openpty()
        self.cooked = termios.tcgetattr(self.slave)
        self.proc = subprocess.Popen([RUNNER, *args], stdin=self.slave, stdout=self.slave,
                                     stderr=self.slave, cwd=cwd, start_new_session=True)
        self.pending = b""

    def type(self, data):
        if isinstance(data, str):
            data = data.encode()
        os.write(self.master, data)

    def _fill(self, deadline):
        left = deadline - time.monotonic()
        if left <= 0:
            return False
        ready, _, _ = select.select([self.master], [], [], left)
        if not ready:
            return False
        try:
            self.pending += os.read(self.master, 4096)
        except OSError:
            return False
        return True

    def read_until(self, token):
        """Everything written up to and including token."""
        if isinstance(token, str):
            token = token.encode()
        deadline = time.monotonic() + WAIT
        while token not in self.pending:
            if not self._fill(deadline):
                raise AssertionError(f"never saw {token!r}; got {self.pending!r}")
        at = self.pending.index(token) + len(token)
        out, self.pending = self.pending[:at], self.pending[at:]
        return out

    def expect(self, want):
        """The next bytes written are exactly want."""
        if isinstance(want, str):
            want = want.encode()
        deadline = time.monotonic() + WAIT
        while len(self.pending) < len(want) and self._fill(deadline):
            pass
        got, self.pending = self.pending[:len(want)], self.pending[len(want):]
        assert got == want, f"expected {want!r}, got {got + self.pending!r}"
        return got

    def start_friendly(self):
        self.expect(b"\r\n" + banner() + b"\r\n>>> ")

    def wait(self):
        return self.proc.wait(timeout=WAIT)

    def settings(self):
        return termios.tcgetattr(self.slave)

    def close(self):
        if self.proc.poll() is None:
            self.proc.send_signal(signal.SIGKILL)
            self.proc.wait()
        os.close(self.master)
        os.close(self.slave)
