"""A simulated board with its BLE workflow on and a phone-like central on the
board's console over Bluetooth LE (tools/tindral_ble_console.py), for the
end-to-end tests and the echo bench. Every wait is for what the console
shows; the bound is reached only when something fails."""
import time

from sim_board import PROMPT, TITLE, WAIT, SimBoard
from tindral_ble_console import BleConsole


class BleConsoleReader:
    """The text a BleConsole shows, title escapes (the status line) taken out."""

    def __init__(self, console):
        self.console = console
        self.raw = b""
        self.text = b""

    def _collect(self):
        data = self.console.read()
        self.raw += data
        # A title may come split between notifications: only whole ones are taken out.
        start = self.raw.rfind(b"\x1b]")
        whole = self.raw if start < 0 or self.raw.find(b"\x1b\\", start) >= 0 else self.raw[:start]
        self.raw = self.raw[len(whole):]
        self.text += TITLE.sub(b"", whole)
        return bool(data)

    def read_until(self, marker, timeout=WAIT):
        """The text up to and including `marker`, consumed."""
        deadline = time.monotonic() + timeout
        while marker not in self.text:
            if time.monotonic() > deadline:
                raise AssertionError("the BLE console never showed %r; it showed %r" % (marker, self.text))
            if not self._collect():
                time.sleep(0.01)
        end = self.text.index(marker) + len(marker)
        out, self.text = self.text[:end], self.text[end:]
        return out


# The start-up window's blue as the LED shows it at the default brightness 63.
WINDOW_BLUE = 0x00003F


def discovery_boot(board, files=None):
    """Boots the board again (a power cycle with `files` put on its drive, else a reset) with
    the boot button pressed in its start-up window, as a person pairing a new central does:
    the BLE workflow then advertises publicly and lets a new central pair."""
    board.read_until(PROMPT)  # the first boot's window is over
    board.ctl.call("button", when_led=WINDOW_BLUE, after_ms=50, hold_ms=100)
    if files is None:
        board.reset()
    else:
        board.put_files(files)


def ble_board(files=None):
    """A board started in discovery mode: its BLE workflow advertises for a new central."""
    board = SimBoard()
    discovery_boot(board, files)
    return board


def open_console(board, name="phone", address="C0:11:22:33:44:55", **options):
    console = BleConsole(board.ctl, name, address, **options)
    version = console.open(timeout=WAIT)
    assert version == "11.0.0-beta.0"
    return console, BleConsoleReader(console)
