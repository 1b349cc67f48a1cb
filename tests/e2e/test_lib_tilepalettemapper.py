"""TilePaletteMapper seen on the scene viewer (tindral-run --png): each tile
of a grid shows the same bitmap through its own table, and a bitmap value at
or beyond the table's length (an empty table included) reaches the palette
unmapped instead of reading past the table."""
import os
import sys

from PIL import Image

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools"))
import tindral_scene  # noqa: E402

COLORS = [0xFF0000, 0x00FF00, 0x0000FF, 0xFFFFFF]
TILE_W, TILE_H = 2, 2  # the bitmap is one 2 x 2 tile holding 0, 1 / 2, 3


def panel_rgb(color):
    r, g, b = color >> 16, (color >> 8) & 0xFF, color & 0xFF
    r5, g6, b5 = r >> 3, g >> 2, b >> 3
    return ((r5 << 3) | (r5 >> 2), (g6 << 2) | (g6 >> 4), (b5 << 3) | (b5 >> 2))


def scene(count, tables):
    lines = ["import displayio, tilepalettemapper",
             "b = displayio.Bitmap(2, 2, 4)",
             "b[0, 0], b[1, 0], b[0, 1], b[1, 1] = 0, 1, 2, 3",
             f"p = displayio.Palette({len(COLORS)})",
             f"for i, c in enumerate({COLORS!r}):",
             "    p[i] = c",
             f"m = tilepalettemapper.TilePaletteMapper(p, {count})",
             f"g = displayio.TileGrid(b, pixel_shader=m, width={len(tables)}, height=1)",
             "root = displayio.Group()",
             "root.append(g)"]
    for i, t in enumerate(tables):
        if t is not None:
            lines.append(f"m[{i}] = {t!r}")
    return "\n".join(lines) + "\n"


def expected(count, tables):
    """Row-major pixels: tile i's value v shows its table's entry, else v itself."""
    rows = []
    for y in range(TILE_H):
        row = []
        for i, t in enumerate(tables):
            table = list(range(count))
            if t is not None:
                table[:len(t)] = t
            for x in range(TILE_W):
                v = y * 2 + x
                row.append(panel_rgb(COLORS[table[v] if v < count else v]))
        rows.append(row)
    return rows


CASES = [
    (4, [None, [3, 2, 1, 0], [1, 1]]),  # identity, reversed, first two entries replaced
    (2, [None, [1, 0]]),                # values 2 and 3 lie beyond the tables
    (0, [None, None]),                  # empty tables: everything unmapped
]


def test_each_tile_shows_its_own_table(tmp_path):
    for count, tables in CASES:
        prog = tmp_path / "scene.py"
        prog.write_text(scene(count, tables))
        png = tmp_path / "scene.png"
        p = tindral_scene.render(prog, png, size=f"{TILE_W * len(tables)}x{TILE_H}")
        assert p.returncode == 0, p.stdout + p.stderr
        with Image.open(png) as im:
            got = [[im.getpixel((x, y)) for x in range(im.width)] for y in range(im.height)]
        assert got == expected(count, tables), (count, tables)
