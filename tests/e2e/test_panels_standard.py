"""The standard panel of `tindral-sim --panel tft`: a 240x320 TFT on SCK,
MOSI, D5 (CS), D6 (D/C) and D11 (reset), held landscape, written by a
program through MADCTL's row/column exchange as a 320x240 display; and the
screen dump that lets a person watch it (`--screen-dump DIR`), each frame
a numbered PNG that shows what the glass shows."""
import os
import time

from PIL import Image

from panel_rig import glass, glass_of, no_violations
from sim_board import PROMPT, WAIT, SimBoard
from test_bus_spi import Raw

# Software reset, wake, 16-bit pixels, MADCTL MV (landscape), on: what the board's own display sends.
INIT = r"b'\x01\x80\x0a\x11\x80\x0a\x3a\x01\x55\x36\x01\x20\x29\x00'"
PROGRAM = """
import board, busio, fourwire, busdisplay, displayio
displayio.release_displays()  # the board's own display holds the pins
spi = busio.SPI(board.SCK, board.MOSI)
bus = fourwire.FourWire(spi, command=board.D6, chip_select=board.D5, reset=board.D11, baudrate=24000000)
d = busdisplay.BusDisplay(bus, %s, width=320, height=240, auto_refresh=False)
p = displayio.Palette(1)
p[0] = 0x20E040
g = displayio.Group()
g.append(displayio.TileGrid(displayio.Bitmap(30, 15, 1), pixel_shader=p, x=280, y=10))
d.root_group = g
d.refresh()
displayio.release_displays()
""" % INIT


def wait_for_frames(folder):
    deadline = time.monotonic() + WAIT
    while time.monotonic() < deadline:
        names = sorted(n for n in os.listdir(folder) if n.endswith(".png"))
        if names:
            return names
        time.sleep(0.05)
    raise AssertionError("no frame was dumped into %s" % folder)


def test_the_standard_panel_shows_a_landscape_program_upright_and_dumps_its_frames(tmp_path):
    dump = tmp_path / "screen"
    b = SimBoard(args=("--panel", "tft", "--screen-dump", str(dump)))
    try:
        b.read_until(PROMPT)
        panels = b.ctl.call("panel", op="list")["panels"]
        assert [p["kind"] for p in panels] == ["panel_tft"]
        tft = panels[0]["id"]
        Raw(b).ok(PROGRAM)
        no_violations(b, tft)
        shown = glass(b, tft)
        assert shown.size == (320, 240)
        rect = {(x, y) for x in range(280, 310) for y in range(10, 25)}
        assert {(x, y) for y in range(240) for x in range(320) if shown.getpixel((x, y)) != (0, 0, 0)} == rect
        assert shown.getpixel((280, 10)) == glass_of(0x20E040)
        # The last frame dumped is the glass as it now stands.
        names = wait_for_frames(dump)
        assert all(n.startswith("panel_tft-%d-" % tft) for n in names)
        deadline = time.monotonic() + WAIT
        while True:
            with Image.open(dump / sorted(os.listdir(dump))[-1]) as last:
                if last.convert("RGB").tobytes() == shown.tobytes() or time.monotonic() > deadline:
                    break
            time.sleep(0.05)
        with Image.open(dump / sorted(os.listdir(dump))[-1]) as last:
            assert last.convert("RGB").tobytes() == shown.tobytes()
    finally:
        b.close()
