"""What the panel tests share: reading a simulated panel back through the
control socket (its RAM decoded, its glass as Pillow pixels, its lists)
and the colours a panel shows for a colour the firmware was given."""
import os
import sys
import tempfile

from PIL import Image

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools"))
from tindral_control import panel_attach, panel_png, panel_read  # noqa: E402,F401


def tft_ram(board, part_id):
    """{(x, y): (r6, g6, b6)} of every RAM pixel of a TFT, and its width and height."""
    reply = panel_read(board.ctl, part_id, "ram")
    data = bytes.fromhex(reply["pixels"])
    w, h = reply["width"], reply["height"]
    return {(i % w, i // w): tuple(data[3 * i:3 * i + 3]) for i in range(w * h)}, w, h


def glass(board, part_id):
    """The panel's glass as an RGB Pillow image."""
    with tempfile.TemporaryDirectory() as d:
        path = os.path.join(d, "glass.png")
        panel_png(board.ctl, part_id, path)
        with Image.open(path) as im:
            return im.convert("RGB").copy()


def no_violations(board, *part_ids):
    for part_id in part_ids:
        seen = panel_read(board.ctl, part_id, "violations")["violations"]
        assert seen == [], (part_id, seen)


def rgb565(colour):
    r, g, b = colour >> 16, colour >> 8 & 0xFF, colour & 0xFF
    return r >> 3, g >> 2, b >> 3


def ram_of(colour):
    """The 18-bit RAM pixel a 16-bit pixel of this colour becomes (each component widened to 6 bits)."""
    r5, g6, b5 = rgb565(colour)
    return r5 << 1 | r5 >> 4, g6, b5 << 1 | b5 >> 4


def glass_of(colour):
    """The colour the glass shows for a RAM pixel of ram_of(colour), widened to 8 bits."""
    return tuple(v << 2 | v >> 4 for v in ram_of(colour))
