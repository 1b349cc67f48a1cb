"""Displays as a maker wires them to the simulated board, judged on the
panel models' RAM and glass: a MIPI-DCS TFT (4-wire and 9-bit, 16- and
8-bit addresses), SSD1306-style OLEDs over I2C and SPI, and an SH1107.
A program draws through busdisplay; the panel must hold exactly those
pixels, and show them. A BMP made by Pillow goes through OnDiskBitmap and
must reach the glass pixel for pixel as Pillow reads it. No panel may see
a protocol fault."""
import io

import pytest
from PIL import Image, ImageDraw

from panel_rig import glass, glass_of, no_violations, panel_attach, ram_of, tft_ram
from sim_board import PROMPT, SimBoard
from test_bus_spi import Raw

SPI = dict(sck="P0_14", mosi="P0_13")
BMP_W, BMP_H = 37, 23

PRELUDE = """
import board, busio, fourwire, i2cdisplaybus, busdisplay, displayio
spi = busio.SPI(board.SCK, board.MOSI, board.MISO)
i2c = busio.I2C(board.SCL, board.SDA)
def layer(w, h, colour, x=0, y=0):
    p = displayio.Palette(1)
    p[0] = colour
    return displayio.TileGrid(displayio.Bitmap(w, h, 1), pixel_shader=p, x=x, y=y)
def show(d, *layers):
    g = displayio.Group()
    for l in layers:
        g.append(l)
    d.root_group = g
    d.refresh()
"""
# Software reset, wake, 16-bit pixels, MADCTL 0, display on; each record waits long enough.
TFT_INIT = r"b'\x01\x80\x0a\x11\x80\x0a\x3a\x01\x55\x36\x01\x00\x29\x00'"
SSD1306_INIT = (r"b'\xae\x00\xd5\x01\x80\xa8\x01%s\xd3\x01\x00\x40\x00\x8d\x01\x14\x20\x01\x00\xa1\x00\xc8\x00"
                r"\xda\x01%s\x81\x01\xcf\xd9\x01\xf1\xdb\x01\x40\xa4\x00\xa6\x00\xaf\x00'")
SH1107_INIT = (r"b'\xae\x00\xdc\x01\x00\x81\x01\x4f\x20\x00\xa0\x00\xc0\x00\xa8\x01\x7f\xd3\x01\x00\xd5\x01\x51"
               r"\xd9\x01\x22\xdb\x01\x35\xa4\x00\xa6\x00\xaf\x00'")
MONO = ("color_depth=1, grayscale=True, pixels_in_byte_share_row=False, data_as_commands=True, "
        "auto_refresh=False")
SSD1306 = MONO + ", set_column_command=0x21, set_row_command=0x22, single_byte_bounds=True"


def pattern_bmp():
    """A 24-bit BMP of stripes and a diagonal, written by Pillow."""
    im = Image.new("RGB", (BMP_W, BMP_H), (12, 200, 90))
    d = ImageDraw.Draw(im)
    for x in range(0, BMP_W, 4):
        d.line([(x, 0), (x, BMP_H - 1)], fill=(250, 40 + x * 5, 7))
    d.line([(0, 0), (BMP_W - 1, BMP_H - 1)], fill=(255, 255, 255))
    d.rectangle([5, 15, 11, 20], fill=(33, 66, 255))
    out = io.BytesIO()
    im.save(out, format="BMP")
    return out.getvalue()


@pytest.fixture(scope="module")
def board():
    b = SimBoard()
    b.read_until(PROMPT)
    b.put_files({"pattern.bmp": pattern_bmp()})
    b.read_until(PROMPT)
    c = b.ctl
    b.panels = {
        "tft": panel_attach(c, "tft", cs="P1_08", dc="P0_07", reset="P0_06", **SPI),
        "tft320": panel_attach(c, "tft", cs="P0_08", dc="P0_07", ram_width=320, ram_height=240, **SPI),
        "tft9": panel_attach(c, "tft", cs="P0_04", ram_width=128, ram_height=160, address_bytes=1, **SPI),
        "oled_spi": panel_attach(c, "oled", cs="P1_09", dc="P0_07", height=32, **SPI),
        "oled_i2c": panel_attach(c, "oled", scl="P0_11", sda="P0_12", address=0x3C),
        "sh1107": panel_attach(c, "oled", controller="sh1107", scl="P0_11", sda="P0_12", address=0x3D),
    }
    b.raw = Raw(b)
    b.raw.ok(PRELUDE)
    yield b
    b.close()


def run(board, program):
    out = board.raw.ok("try:\n" + "".join("    " + line + "\n" for line in program.strip().split("\n")) +
                       "finally:\n    displayio.release_displays()\n")
    no_violations(board, *board.panels.values())
    return out


def lit(image):
    return {(x, y) for y in range(image.height) for x in range(image.width) if image.getpixel((x, y)) != (0, 0, 0)}


def test_a_rectangle_lands_exactly_on_its_pixels_in_ram_and_on_the_glass(board):
    colour = 0xF81CA0
    run(board, """
bus = fourwire.FourWire(spi, command=board.D6, chip_select=board.D5, reset=board.D11, baudrate=24000000)
d = busdisplay.BusDisplay(bus, %s, width=240, height=320, auto_refresh=False)
show(d, layer(30, 20, %d, 17, 41))
""" % (TFT_INIT, colour))
    ram, w, h = tft_ram(board, board.panels["tft"])
    rect = {(x, y) for x in range(17, 47) for y in range(41, 61)}
    assert {p for p, v in ram.items() if v != (0, 0, 0)} == rect
    assert {ram[p] for p in rect} == {ram_of(colour)}
    shown = glass(board, board.panels["tft"])
    assert shown.size == (240, 320)
    assert lit(shown) == rect
    assert shown.getpixel((17, 41)) == glass_of(colour)


@pytest.mark.parametrize("width, height, rotation, native", [
    (320, 240, 0, (0, 0)),
    (240, 320, 90, (319, 0)),
    (320, 240, 180, (319, 239)),
    (240, 320, 270, (0, 239)),
])
def test_the_logical_origin_lands_where_the_rotation_puts_it(board, width, height, rotation, native):
    run(board, """
bus = fourwire.FourWire(spi, command=board.D6, chip_select=board.D12, baudrate=24000000)
d = busdisplay.BusDisplay(bus, %s, width=%d, height=%d, rotation=%d, auto_refresh=False)
show(d, layer(1, 1, 0xFFFFFF))
""" % (TFT_INIT, width, height, rotation))
    ram, _, _ = tft_ram(board, board.panels["tft320"])
    assert {p for p, v in ram.items() if v != (0, 0, 0)} == {native}


def test_nine_bit_words_with_one_byte_addresses(board):
    colour = 0x00FC00
    run(board, """
bus = fourwire.FourWire(spi, chip_select=board.A0, baudrate=8000000)
d = busdisplay.BusDisplay(bus, %s, width=128, height=160, single_byte_bounds=True, auto_refresh=False)
show(d, layer(9, 5, %d, 100, 150))
""" % (TFT_INIT, colour))
    ram, _, _ = tft_ram(board, board.panels["tft9"])
    assert {p for p, v in ram.items() if v != (0, 0, 0)} == {(x, y) for x in range(100, 109) for y in range(150, 155)}
    assert ram[(100, 150)] == ram_of(colour)


def test_a_pillow_bmp_through_ondiskbitmap_reaches_the_glass_pixel_for_pixel(board):
    run(board, """
bus = fourwire.FourWire(spi, command=board.D6, chip_select=board.D5, reset=board.D11, baudrate=24000000)
d = busdisplay.BusDisplay(bus, %s, width=240, height=320, auto_refresh=False)
bmp = displayio.OnDiskBitmap("/pattern.bmp")
show(d, displayio.TileGrid(bmp, pixel_shader=bmp.pixel_shader, x=50, y=60))
""" % TFT_INIT)
    shown = glass(board, board.panels["tft"])
    with Image.open(io.BytesIO(pattern_bmp())) as src:
        src = src.convert("RGB")
        for y in range(BMP_H):
            for x in range(BMP_W):
                r, g, b = src.getpixel((x, y))
                assert shown.getpixel((50 + x, 60 + y)) == glass_of(r << 16 | g << 8 | b), (x, y)
    assert shown.getpixel((49, 60)) == (0, 0, 0)
    assert shown.getpixel((50 + BMP_W, 60 + BMP_H - 1)) == (0, 0, 0)


@pytest.mark.parametrize("name, bus, width, height, init, settings", [
    ("oled_i2c", "i2cdisplaybus.I2CDisplayBus(i2c, device_address=0x3C)", 128, 64,
     SSD1306_INIT % (r"\x3f", r"\x12"), SSD1306),
    ("oled_spi", "fourwire.FourWire(spi, command=board.D6, chip_select=board.D13, baudrate=8000000)", 128, 32,
     SSD1306_INIT % (r"\x1f", r"\x02"), SSD1306),
    ("sh1107", "i2cdisplaybus.I2CDisplayBus(i2c, device_address=0x3D)", 128, 128, SH1107_INIT,
     MONO + ", SH1107_addressing=True"),
], ids=["ssd1306-i2c", "ssd1306-spi", "sh1107"])
def test_a_drawing_on_a_page_addressed_oled(board, name, bus, width, height, init, settings):
    x, y, w, h = 10, 5, 21, min(19, height - 7)
    run(board, """
d = busdisplay.BusDisplay(%s, %s, width=%d, height=%d, %s)
show(d, layer(%d, %d, 0xFFFFFF, %d, %d), layer(3, 2, 0x000000, %d, %d))
""" % (bus, init, width, height, settings, w, h, x, y, x + 4, y + 6))
    shown = glass(board, board.panels[name])
    assert shown.size == (width, height)
    hole = {(x + 4 + i, y + 6 + j) for i in range(3) for j in range(2)}
    assert lit(shown) == {(x + i, y + j) for i in range(w) for j in range(h)} - hole
