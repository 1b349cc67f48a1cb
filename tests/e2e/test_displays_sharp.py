"""Sharp and JDI memory displays as a maker wires them: SharpMemoryFramebuffer
under FramebufferDisplay in programs at the raw REPL, judged byte for byte on
an SPI recorder whose chip select is active high, and by reading the frame
memory back through the framebuffer's buffer. Frames are built here from the
wire format (mode byte with VCOM, per row its address, pixels and trailer,
the closing zeros), not from the firmware's own code.
"""
import pytest

from display_rig import start_board

SHARP_CS = "P0_07"  # D6
PRELUDE = """
import sharpdisplay, framebufferio, array
def picture(d, w, h, colours, pixels):
    bm = displayio.Bitmap(w, h, len(colours))
    p = displayio.Palette(len(colours))
    for i, c in enumerate(colours):
        p[i] = c
    for (x, y), i in pixels.items():
        bm[x, y] = i
    put_on(d, displayio.TileGrid(bm, pixel_shader=p))
    return bm
"""


@pytest.fixture(scope="module")
def board():
    b = start_board()
    b.sharp_id = b.ctl.call("attach", part="spi_recorder", sck="P0_14", mosi="P0_13", miso="P0_15", cs=SHARP_CS,
                            cs_active="high", mode=0)["id"]
    b.raw.ok(PRELUDE)
    yield b
    b.close()


def frames(board):
    reply = board.ctl.call("part", id=board.sharp_id, clear=True)
    assert reply["violations"] == [], reply["violations"]
    board.ctl.call("part", id=board.spi_id, clear=True)  # its floating chip select saw the same bytes
    return [w["mosi"] for w in reply["windows"]]


def run(board, program):
    return board.raw.ok("try:\n" + "".join("    " + line + "\n" for line in program.strip().split("\n")) +
                        "finally:\n    displayio.release_displays()\n")


def reversed_bits(b):
    return int(format(b, "08b")[::-1], 2)


def sharp_row(r, width, black=(), pad="0"):
    bits = "".join("0" if x in black else "1" for x in range(width)) + pad * (-width % 8)
    pixels = bytes(int(bits[i:i + 8], 2) for i in range(0, len(bits), 8))
    return (bytes([reversed_bits(r + 1)]) + pixels + b"\0").hex()


def jdi_row(r, nibbles):
    nibbles += [0] * (len(nibbles) % 2)
    return (bytes([r + 1]) + bytes(nibbles[i] << 4 | nibbles[i + 1] for i in range(0, len(nibbles), 2)) +
            b"\0").hex()


def test_sharp_first_frame_sends_every_row_then_only_dirty_rows_with_vcom_toggled(board):
    frames(board)
    run(board, """
fb = sharpdisplay.SharpMemoryFramebuffer(spi, board.D6, 16, 4)
d = framebufferio.FramebufferDisplay(fb, auto_refresh=False)
bm = picture(d, 16, 4, [0xFFFFFF, 0], {(2, 1): 1})
d.refresh()
bm[5, 3] = 1
d.refresh()
d.refresh()
""")
    first = "c0" + "".join(sharp_row(r, 16, black={2} if r == 1 else ()) for r in range(4)) + "00"
    second = "80" + sharp_row(3, 16, black={5}) + "00"
    # The third refresh has nothing dirty: no frame at all.
    assert frames(board) == [first, second]


def test_a_400x240_sharp_panel_frame_memory(board):
    out = run(board, """
fb = sharpdisplay.SharpMemoryFramebuffer(spi, board.D6, 400, 240)
m = bytes(fb)
print(len(m), hex(m[0]), hex(m[1]), hex(m[1 + 52]), m[52], m[-1])
""")
    assert out == "12482 0x80 0x80 0x40 0 0\n"


def test_jdi_frames_end_with_two_zeros_and_pixels_past_the_edge_never_reach_a_trailer(board):
    frames(board)
    # The tile grid is wider than the panel: whole cells would reach past the 6th pixel.
    run(board, """
fb = sharpdisplay.SharpMemoryFramebuffer(spi, board.D6, 6, 2, jdi_display=True)
d = framebufferio.FramebufferDisplay(fb, auto_refresh=False)
picture(d, 8, 2, [0xFFFFFF, 0xFF0000], {(1, 0): 1})
d.refresh()
""")
    white, red = 0xE, 0x8
    rows = [jdi_row(0, [white, red] + [white] * 4), jdi_row(1, [white] * 6)]
    assert frames(board) == ["d0" + "".join(rows) + "0000"]


@pytest.mark.parametrize("width", [20, 12, 33])
def test_sharp_rows_keep_their_trailers_whatever_the_width(board, width):
    frames(board)
    run(board, """
fb = sharpdisplay.SharpMemoryFramebuffer(spi, board.D6, %d, 3)
d = framebufferio.FramebufferDisplay(fb, auto_refresh=False)
picture(d, 64, 8, [0xFFFFFF], {})
d.refresh()
""" % width)
    # The last byte's bits past the edge are drawn too (the panel ignores them); the trailer stays 0.
    assert frames(board) == ["c0" + "".join(sharp_row(r, width, pad="1") for r in range(3)) + "00"]


@pytest.mark.parametrize("rotation, native", [
    (0, (0, 0)), (90, (15, 0)), (180, (15, 7)), (270, (0, 7)), (-90, (0, 7)), (45, (15, 0)), (450, (15, 0)),
])
def test_every_rotation_stays_inside_the_frame_memory(board, rotation, native):
    frames(board)
    out = run(board, """
fb = sharpdisplay.SharpMemoryFramebuffer(spi, board.D6, 16, 8)
d = framebufferio.FramebufferDisplay(fb, auto_refresh=False)
d.rotation = %d
picture(d, 40, 40, [0xFFFFFF, 0], {(0, 0): 1})
d.refresh()
print(d.rotation, d.width, d.height)
print(bytes(fb).hex())
""" % rotation)
    shown, memory = out.split("\n")[:2]
    transposed = rotation % 180 != 0
    assert shown == "%d %d %d" % (rotation % 360, 8 if transposed else 16, 16 if transposed else 8)
    x, y = native
    rows = "".join(sharp_row(r, 16, black={x} if r == y else ()) for r in range(8))
    assert memory == "c0" + rows + "00"


def test_construction_rotation_and_the_bus_slot(board):
    out = run(board, """
fb = sharpdisplay.SharpMemoryFramebuffer(spi, board.D6, 16, 8)
d = framebufferio.FramebufferDisplay(fb, rotation=270, auto_refresh=False)
print(d.width, d.height, d.rotation, d.framebuffer is fb)
attempt(lambda: fourwire.FourWire(spi))
attempt(lambda: framebufferio.FramebufferDisplay(fb))
attempt(lambda: d.fill_row(0, array.array('H', [0] * 16)))
attempt(lambda: d.fill_row(0, bytearray(32)))
attempt(lambda: setattr(d, "brightness", 0.5))
attempt(lambda: d.show(displayio.Group()))
d.deinit()
attempt(lambda: d.width)
attempt(lambda: sharpdisplay.SharpMemoryFramebuffer(spi, board.D6, 16, 8))
""")
    assert out == ("8 16 270 True\n"
                   "RuntimeError Too many display buses; deinit() unused displays\n"
                   "RuntimeError Too many displays\n"
                   "ValueError Buffer is not a bytearray.\n"
                   "ValueError Display must have a 16 bit colorspace.\n"
                   "RuntimeError Brightness not adjustable\n"
                   "AttributeError .show(x) removed. Use .root_group = x\n"
                   "AttributeError 'NoneType' object has no attribute 'width'\n"
                   "ok\n")


@pytest.mark.parametrize("call, error", [
    ("sharpdisplay.SharpMemoryFramebuffer(spi, board.D6, 16, 256)", "ValueError height must be 1-255"),
    ("sharpdisplay.SharpMemoryFramebuffer(spi, board.D6, 0, 8)", "ValueError width must be 1-32767"),
    ("sharpdisplay.SharpMemoryFramebuffer(5, board.D6, 16, 8)", "TypeError spi_bus must be of type SPI, not int"),
    ("framebufferio.FramebufferDisplay(sharpdisplay.SharpMemoryFramebuffer(spi, board.D6, 16, 8), rotation=45)",
     "ValueError Display rotation must be in 90 degree increments"),
])
def test_refused_constructions(board, call, error):
    out = run(board, "attempt(lambda: %s)\n" % call)
    assert out == error + "\n"
