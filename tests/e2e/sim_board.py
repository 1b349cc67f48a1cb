"""A simulated board for end-to-end tests: tindral-sim in a fresh state
directory, driven through its control socket as a person (or a host tool)
would drive the real board.

Console output is collected from the socket's tap; terminal-title escapes
(the status line) are kept apart, so tests compare the console text the
Parts give byte for byte. Files are put on the drive with mtools while the
board is powered off.
"""
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
sys.path.insert(0, os.path.join(ROOT, "tools"))

from tindral_control import Board  # noqa: E402

BUILD = os.environ.get("TINDRAL_BUILD", os.path.join(ROOT, "build"))
SIM = os.path.join(BUILD, "tindral-sim")
TITLE = re.compile(rb"\x1b\]0;(.*?)\x1b\\", re.S)

# Colours as the LED shows them at the default brightness 63: each channel
# of 0x30 becomes 0x30 * 63 // 255 = 11.
GREEN, RED, YELLOW, WHITE = 0x000B00, 0x0B0000, 0x0B0B00, 0x0B0B0B

PROMPT = (b"\x1b[2K\x1b[0GAuto-reload is on. Simply save files over USB to run them or enter REPL to disable.\r\n"
          b"\r\nPress any key to enter the REPL. Use CTRL-D to reload.\r\n")
# The longest wait for an event of the board: reached only when a test fails.
WAIT = 60.0

BANNER = b"Brindlex Tindral 11.0.0-beta.0 on 2026-11-24; Tindral nRF52840 board with nRF52840"


class SimBoard:
    def __init__(self, console="none", args=()):
        self.dir = tempfile.mkdtemp(prefix="tnsim")
        self.state = os.path.join(self.dir, "state")
        self.sock = os.path.join(self.dir, "ctl")
        self.log = open(os.path.join(self.dir, "stderr"), "wb")
        self.proc = subprocess.Popen([SIM, "--state", self.state, "--console", console, "--control", self.sock, *args],
                                     stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=self.log)
        self.ctl = Board(self.sock, connect_timeout=WAIT)
        self.text = b""       # console output not yet consumed, titles removed
        self.partial = b""    # the start of a title escape whose end has not come yet
        self.titles = []

    # ---- console ----

    def _collect(self):
        data = self.ctl.console_read()
        if data:
            # A title escape may arrive split across reads: an unfinished one waits for the rest.
            data, self.partial = self.partial + data, b""
            start = data.rfind(b"\x1b]")
            if start >= 0 and data.find(b"\x1b\\", start) < 0:
                data, self.partial = data[:start], data[start:]
            self.titles += [t.decode("utf-8", "replace") for t in TITLE.findall(data)]
            self.text += TITLE.sub(b"", data)
        return bool(data)

    def read_until(self, marker, timeout=WAIT):
        """Console text up to and including `marker`, consumed."""
        deadline = time.monotonic() + timeout
        while marker not in self.text:
            if time.monotonic() > deadline:
                raise AssertionError("console never showed %r; it showed %r" % (marker, self.text))
            if not self._collect():
                time.sleep(0.02)
        end = self.text.index(marker) + len(marker)
        out, self.text = self.text[:end], self.text[end:]
        return out

    def drain(self, quiet=0.3):
        """Everything the console prints until it has been quiet for `quiet` seconds."""
        last = time.monotonic()
        while time.monotonic() - last < quiet:
            if self._collect():
                last = time.monotonic()
            time.sleep(0.02)
        out, self.text = self.text, b""
        return out

    def write(self, data):
        self.ctl.console_write(data)

    # ---- hardware ----

    def reset(self):
        self.ctl.restarting("reset")

    def power(self, on):
        if self.ctl.call("status")["powered"] != on:
            self.ctl.restarting("power", on=on)
        if not on:
            self.ctl.console_read()  # what the board said before it went dark
        self.text = b""

    def enumerate(self):
        """Plugs the board in and enumerates it once its USB device is on the bus (after boot.py)."""
        self.ctl.call("usb_attach")
        return self.ctl.call("usb_enumerate", timeout_ms=int(WAIT * 1000))

    def open_console_port(self):
        """Plugs in and opens the console port as a host terminal does."""
        self.enumerate()
        self.ctl.call("cdc_control_lines", port=0, dtr=True, rts=True)

    def button(self, pressed):
        self.ctl.call("button", pressed=pressed)

    def frames(self, clear=False):
        return self.ctl.led_frames(clear)["frames"]

    def wait_for_frame(self, rgb, timeout=WAIT):
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            if any(c == rgb for _, c in self.frames()):
                return
            time.sleep(0.01)
        raise AssertionError("the LED never showed %06x: %r" % (rgb, self.frames()))

    # ---- the drive, while powered off ----

    def _mtools(self, *args, check=True):
        env = dict(os.environ, MTOOLS_SKIP_CHECK="1")
        return subprocess.run(args, env=env, check=check, capture_output=True)

    def put_files(self, files, remove=()):
        """Powers off, writes {name: text or bytes} onto the drive (making the folders
        a name needs), removes the files and folders in `remove`, powers on."""
        self.power(False)
        image = os.path.join(self.state, "qspi-flash.bin")
        for name in remove:
            if self._mtools("mdel", "-i", image, "::" + name, check=False).returncode != 0:
                self._mtools("mdeltree", "-i", image, "::" + name, check=False)
        for name, content in files.items():
            folders = name.split("/")[:-1]
            for depth in range(1, len(folders) + 1):
                self._mtools("mmd", "-D", "s", "-i", image, "::" + "/".join(folders[:depth]), check=False)
            local = os.path.join(self.dir, "upload")
            with open(local, "wb") as f:
                f.write(content if isinstance(content, bytes) else content.encode())
            self._mtools("mcopy", "-o", "-i", image, local, "::" + name)
        self.power(True)

    def get_file(self, name):
        """A file of the drive, read while powered off (the board is left off)."""
        self.power(False)
        image = os.path.join(self.state, "qspi-flash.bin")
        return self._mtools("mtype", "-i", image, "::" + name).stdout

    def close(self):
        breaches = ""
        if self.proc.poll() is not None:
            # The board died: what it said on the way out belongs in the test's report.
            self.log.flush()
            with open(os.path.join(self.dir, "stderr"), "rb") as f:
                print("tindral-sim exited with %s:\n%s" % (self.proc.returncode, f.read()[-4000:].decode("utf-8", "replace")))
        else:
            try:
                # Every test ends with the Bluetooth host's contract checked (sim/rtos/bluetooth/sim_bt.h).
                breaches = self.ctl.call("ble_air").get("breaches", "")
                self.ctl.call("quit")
            except Exception:
                pass
        try:
            self.proc.wait(timeout=5)
        except subprocess.TimeoutExpired:
            self.proc.kill()
            self.proc.wait()
        self.ctl.close()
        self.log.close()
        shutil.rmtree(self.dir, ignore_errors=True)
        assert not breaches, "the Bluetooth host broke its contract: " + breaches


def board_at_prompt():
    """A fixture body: a board that has run its first code file and waits at the prompt."""
    b = SimBoard()
    b.read_until(PROMPT)
    yield b
    b.close()


def blinks(frames, rgb):
    """(start, length) in ms of each time the LED showed `rgb`."""
    out = []
    for (t, c), (t_next, _) in zip(frames, frames[1:]):
        if c == rgb:
            out.append((t, t_next - t))
    return out


def blink_groups(frames, rgb, longest=500, gap=1000):
    """Starts (ms) of the short flashes of `rgb`, grouped where they are less than `gap` apart."""
    groups = []
    for t, length in blinks(frames, rgb):
        if length > longest:
            continue
        if groups and t - groups[-1][-1] < gap:
            groups[-1].append(t)
        else:
            groups.append([t])
    return groups


def wait_board_ms(board, ms):
    """Waits until the board's clock has run `ms` more milliseconds."""
    end = board.ctl.call("led")["now_ms"] + ms
    while board.ctl.call("led")["now_ms"] < end:
        time.sleep(0.05)


def check_blink_schedule(board, rgb, count):
    """Two cycles of the result blink: `count` flashes of about 100 ms, 400 ms
    apart, the next cycle starting 400 ms x count + 5 s after the first."""
    wait_board_ms(board, 400 * count + 5000 + 400 * count)
    groups = blink_groups(board.frames(), rgb)
    assert len(groups) >= 2, groups
    first, second = groups[-2], groups[-1]
    assert len(first) == count, groups
    for a, b in zip(first, first[1:]):
        assert 350 <= b - a <= 450, first
    assert abs((second[0] - first[0]) - (400 * count + 5000)) <= 150, groups
    for _, length in blinks(board.frames(), rgb):
        assert length <= 500 or length >= 900  # a flash of 100 ms, or the safe-mode window's solid second


def boot_in_discovery_mode(board):
    """Resets a board that waits at the prompt with the boot button pressed in its
    blue start-up window (as the LED shows it at brightness 63), so that the BLE
    workflow advertises for a new central; returns at the prompt again."""
    board.ctl.call("button", when_led=0x00003F, after_ms=100, hold_ms=300)
    board.reset()
    board.read_until(PROMPT)
