"""An e-paper panel and a Sharp memory display on the simulated board,
driven by EPaperDisplay and SharpMemoryFramebuffer under
FramebufferDisplay as a maker's program drives them, judged on the panel
models: the e-paper's glass keeps its old picture while the panel holds
busy and shows the new one once busy drops, and a second refresh at once
is "Refresh too soon"; the Sharp panel takes a first frame of every line
and then only the lines that changed, with VCOM toggled each time. No
panel may see a protocol fault."""
import time

import pytest

from panel_rig import glass, no_violations, panel_attach, panel_read
from sim_board import PROMPT, WAIT, SimBoard
from test_bus_spi import Raw

SPI = dict(sck="P0_14", mosi="P0_13")
EP_W, EP_H = 64, 40
SHARP_W, SHARP_H = 144, 168
WHITE, BLACK, RED = (255, 255, 255), (0, 0, 0), (255, 0, 0)

PRELUDE = """
import board, busio, fourwire, displayio, epaperdisplay, framebufferio, sharpdisplay
spi = busio.SPI(board.SCK, board.MOSI)
def layer(w, h, colour, x=0, y=0):
    p = displayio.Palette(1)
    p[0] = colour
    return displayio.TileGrid(displayio.Bitmap(w, h, 1), pixel_shader=p, x=x, y=y)
"""
# Software reset (waiting for busy after it), data entry x then y increasing; deep sleep at the end.
EPAPER = """
bus = fourwire.FourWire(spi, command=board.D9, chip_select=board.D10, reset=board.A1, baudrate=8000000)
d = epaperdisplay.EPaperDisplay(bus, b"\\x12\\x80\\x0a\\x11\\x01\\x03", b"\\x10\\x01\\x01", width=%d, height=%d,
    ram_width=%d, ram_height=%d, set_column_window_command=0x44, set_row_window_command=0x45,
    set_current_column_command=0x4E, set_current_row_command=0x4F, write_black_ram_command=0x24,
    write_color_ram_command=0x26, highlight_color=0xFF0000, refresh_display_command=0x20,
    busy_pin=board.A2, busy_state=True)
g = displayio.Group()
g.append(layer(%d, %d, 0xFFFFFF))
g.append(layer(10, 6, 0x000000, 3, 4))
g.append(layer(8, 5, 0xFF0000, 40, 30))
d.root_group = g
d.refresh()
print(d.busy)
""" % (EP_W, EP_H, EP_W, EP_H, EP_W, EP_H)


@pytest.fixture(scope="module")
def board():
    b = SimBoard()
    b.read_until(PROMPT)
    b.epaper = panel_attach(b.ctl, "epaper", cs="P0_27", dc="P0_26", reset="P0_05", busy="P0_30", width=EP_W,
                            height=EP_H, refresh_ms=3000, **SPI)
    b.sharp = panel_attach(b.ctl, "sharp", cs="P1_09", width=SHARP_W, height=SHARP_H, **SPI)
    b.raw = Raw(b)
    b.raw.ok(PRELUDE)
    yield b
    b.close()


def picture(image):
    return {(x, y): image.getpixel((x, y)) for y in range(image.height) for x in range(image.width)}


def wait_until(done):
    deadline = time.monotonic() + WAIT
    while not done():
        assert time.monotonic() < deadline
        time.sleep(0.02)


def test_an_epaper_refresh_reaches_the_glass_only_when_busy_drops(board):
    before = picture(glass(board, board.epaper))
    assert set(before.values()) == {WHITE}
    assert board.raw.ok(EPAPER) == "True\n"
    # Still busy: the panel shows what it showed.
    if panel_read(board.ctl, board.epaper, "ram")["busy"]:
        assert picture(glass(board, board.epaper)) == before
    wait_until(lambda: panel_read(board.ctl, board.epaper, "ram")["refreshes"] == 1)
    after = picture(glass(board, board.epaper))
    black = {(x, y) for x in range(3, 13) for y in range(4, 10)}
    red = {(x, y) for x in range(40, 48) for y in range(30, 35)}
    assert {p for p, c in after.items() if c == BLACK} == black
    assert {p for p, c in after.items() if c == RED} == red
    assert {p for p, c in after.items() if c == WHITE} == set(after) - black - red
    out = board.raw.ok("""
try:
    d.refresh()
except RuntimeError as e:
    print(e)
print(d.time_to_refresh > 100)
""")
    assert out == "Refresh too soon\nTrue\n"
    board.raw.ok("displayio.release_displays()\n")
    no_violations(board, board.epaper)


def test_a_sharp_panel_takes_every_line_then_only_the_changed_ones(board):
    board.raw.ok("""
fb = sharpdisplay.SharpMemoryFramebuffer(spi, board.D13, %d, %d)
d = framebufferio.FramebufferDisplay(fb, auto_refresh=False)
g = displayio.Group()
g.append(layer(%d, %d, 0xFFFFFF))
dot = layer(4, 3, 0x000000, 20, 50)
g.append(dot)
d.root_group = g
d.refresh()
dot.y = 100
d.refresh()
displayio.release_displays()
""" % (SHARP_W, SHARP_H, SHARP_W, SHARP_H))
    frames = [line for line in panel_read(board.ctl, board.sharp, "log")["log"] if line.startswith("frame")]
    assert len(frames) == 2, frames
    first, second = (f.split() for f in frames)
    assert first[2] != second[2]  # VCOM toggled
    assert [int(n) for n in first[4:]] == list(range(1, SHARP_H + 1))
    assert [int(n) for n in second[4:]] == [51, 52, 53, 101, 102, 103]
    shown = picture(glass(board, board.sharp))
    assert {p for p, c in shown.items() if c == BLACK} == {(x, y) for x in range(20, 24) for y in range(100, 103)}
    no_violations(board, board.sharp)
