"""A display's life across programs on the simulated board: the primary
display and its bus outlive the code file that made them, keep refreshing
from the background over the SPI object moved out of the program's heap, or
over the board's SPI singleton kept for them (the root group gone with the
heap, so the panel shows the console's splash again), hold their
slots in the REPL that follows until release_displays, and a display made
at the REPL survives that run too, into the next run of the code file.
"""
import time

import pytest

from display_rig import CS, DC, MISO, MOSI, SCK
from sim_board import PROMPT, WAIT, SimBoard
from test_bus_spi import Raw

CODE = """
import board, busio, fourwire, busdisplay, displayio
spi = %s
bus = fourwire.FourWire(spi, command=board.D9, chip_select=board.D10, baudrate=8000000)
d = busdisplay.BusDisplay(bus, b"", width=16, height=8)
p = displayio.Palette(1)
p[0] = 0xF80000
g = displayio.Group()
g.append(displayio.TileGrid(displayio.Bitmap(16, 8, 1), pixel_shader=p))
d.root_group = g
d.refresh()
print("drawn")
"""

RED_FRAME = "f800" * 128


def splash_frame(frame):
    """A whole 16 x 8 frame with the mascot's outline colour (0x1B1B3A) at (4, 0)."""
    return len(frame) == 2 * 256 and frame[16:20] == "18c7"


class Frames:
    """Everything the recorder logged, in order, so no frame is missed between polls."""

    def __init__(self, board, part):
        self.board, self.part, self.windows = board, part, []

    def wait_for(self, frame, after):
        """The index of the first window after `after` holding exactly these pixel bytes
        (or bytes the predicate `frame` accepts)."""
        matches = frame if callable(frame) else frame.__eq__
        deadline = time.monotonic() + WAIT
        while True:
            for i in range(after + 1, len(self.windows)):
                if matches(self.windows[i]["mosi"]):
                    return i
            assert time.monotonic() < deadline, "no frame of %s" % (frame.__name__ if callable(frame) else frame[:8])
            time.sleep(0.02)
            # Never cleared: a clear while a window is open would cut off its first bytes.
            self.windows = self.board.ctl.call("part", id=self.part)["windows"]


@pytest.mark.parametrize("spi, next_run_fails", [
    # A heap SPI object moves into the bus; the next code file finds its pins still held.
    ("busio.SPI(board.SCK, board.MOSI, board.MISO)", b"ValueError: SCK in use"),
    # The board's SPI singleton stays alive under the display; the next run finds the bus slot taken.
    ("board.SPI()", b"RuntimeError: Too many display buses; deinit() unused displays"),
])
def test_the_primary_display_outlives_its_program(spi, next_run_fails):
    board = SimBoard()
    try:
        board.read_until(PROMPT)
        part = board.ctl.call("attach", part="spi_recorder", sck=SCK, mosi=MOSI, miso=MISO, cs=CS, dc=DC,
                              mode=0)["id"]
        board.put_files({"code.py": CODE % spi})
        frames = Frames(board, part)
        board.read_until(b"drawn")
        red = frames.wait_for(RED_FRAME, -1)
        board.read_until(b"Code done running.")
        # After the program: the background refresh shows the splash through the moved SPI object.
        splash = frames.wait_for(splash_frame, red)
        raw = Raw(board)
        assert raw.ok("import board, busio, fourwire, i2cdisplaybus, displayio, busdisplay\n"
                      "i2c = busio.I2C(board.SCL, board.SDA)\n"
                      "try:\n    i2cdisplaybus.I2CDisplayBus(i2c, device_address=0x3C)\n"
                      "except Exception as e:\n    print(e)\n"
                      "displayio.release_displays()\n"
                      "spi = %s\n"
                      "bus = fourwire.FourWire(spi, command=board.D9, chip_select=board.D10)\n"
                      "d = busdisplay.BusDisplay(bus, b'', width=16, height=8)\n"
                      "p = displayio.Palette(1)\np[0] = 0xF80000\ng = displayio.Group()\n"
                      "g.append(displayio.TileGrid(displayio.Bitmap(16, 8, 1), pixel_shader=p))\n"
                      "d.root_group = g\n"
                      "print(d.width)\n" % spi) == "Too many display buses; deinit() unused displays\n16\n"
        red = frames.wait_for(RED_FRAME, splash)
        # A soft reboot ends the REPL's run: the display made there is primary and survives it,
        # so the code file that runs next cannot have its bus.
        board.write(b"\x02")
        board.read_until(b">>> ")
        board.write(b"\x04")
        frames.wait_for(splash_frame, red)
        board.read_until(next_run_fails)
        assert board.ctl.call("part", id=part)["violations"] == []
    finally:
        board.close()
