"""Scenes drawn through tools/tindral_scene.py (tindral-run --png) and read
back with Pillow, against a small renderer written here from the rules:
groups compose their parent's transform with their own position and scale,
a tile grid's pixel (px, py) shows its cell's tile pixel (flipped first) at
layer position (x + px, y + py), swapped when the grid is transposed, and
later layers cover earlier ones except where a colour is transparent."""
import os
import random
import sys

from PIL import Image

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools"))
import tindral_scene  # noqa: E402

W, H = 96, 72
COLORS = [0x000000, 0xFF0000, 0x00FF00, 0x0000FF, 0xFFFF00, 0x00FFFF, 0xFF00FF, 0x808080]
TRANSPARENT = 7
TW, TH, SHEET_W, SHEET_H = 3, 2, 9, 4  # a sheet of 3 x 2 tiles


def sheet_value(x, y):
    return (x * 5 + y * 3 + x * y) % len(COLORS)


def panel_rgb(color):
    """The colour a 16-bit panel shows, widened again to 8 bits a component."""
    r, g, b = color >> 16, (color >> 8) & 0xFF, color & 0xFF
    r5, g6, b5 = r >> 3, g >> 2, b >> 3
    return ((r5 << 3) | (r5 >> 2), (g6 << 2) | (g6 >> 4), (b5 << 3) | (b5 >> 2))


def random_grid(rng):
    return {"kind": "grid", "w": rng.randint(1, 3), "h": rng.randint(1, 3), "x": rng.randint(-3, 14),
            "y": rng.randint(-3, 10), "flip_x": rng.random() < 0.5, "flip_y": rng.random() < 0.5,
            "transpose_xy": rng.random() < 0.5, "hidden": rng.random() < 0.1,
            "cells": [rng.randrange(6) for _ in range(9)]}


def random_group(rng, depth):
    members = []
    for _ in range(rng.randint(1, 3)):
        members.append(random_group(rng, depth + 1) if depth < 2 and rng.random() < 0.4 else random_grid(rng))
    return {"kind": "group", "scale": rng.randint(1, 3), "x": rng.randint(-4, 12), "y": rng.randint(-4, 9),
            "hidden": depth > 0 and rng.random() < 0.1, "members": members}


def program(scene):
    """A program building the scene, its root group in `root`."""
    lines = ["import displayio",
             f"sheet = displayio.Bitmap({SHEET_W}, {SHEET_H}, {len(COLORS)})",
             f"for y in range({SHEET_H}):",
             f"    for x in range({SHEET_W}):",
             f"        sheet[x, y] = (x * 5 + y * 3 + x * y) % {len(COLORS)}",
             f"palette = displayio.Palette({len(COLORS)})",
             f"for i, c in enumerate({COLORS!r}):",
             "    palette[i] = c",
             f"palette.make_transparent({TRANSPARENT})"]
    counter = [0]

    def build(node):
        counter[0] += 1
        name = f"n{counter[0]}"
        if node["kind"] == "grid":
            lines.append(f"{name} = displayio.TileGrid(sheet, pixel_shader=palette, width={node['w']}, "
                         f"height={node['h']}, tile_width={TW}, tile_height={TH}, x={node['x']}, y={node['y']})")
            for i in range(node["w"] * node["h"]):
                lines.append(f"{name}[{i}] = {node['cells'][i]}")
            for flag in ("flip_x", "flip_y", "transpose_xy", "hidden"):
                lines.append(f"{name}.{flag} = {node[flag]}")
            return name
        lines.append(f"{name} = displayio.Group(scale={node['scale']}, x={node['x']}, y={node['y']})")
        for m in node["members"]:
            lines.append(f"{name}.append({build(m)})")
        lines.append(f"{name}.hidden = {node['hidden']}")
        return name

    lines.append(f"root = {build(scene)}")
    return "\n".join(lines) + "\n"


def render(scene):
    """The picture the rules give: painted bottom layer first."""
    out = [[(0, 0, 0)] * W for _ in range(H)]

    def paint_grid(g, t):
        ox, oy, dx, dy, transposed = t
        pw, ph = g["w"] * TW, g["h"] * TH
        for py in range(ph):
            for px in range(pw):
                gu = pw - 1 - px if g["flip_x"] else px
                gv = ph - 1 - py if g["flip_y"] else py
                tile = g["cells"][(gv // TH) * g["w"] + gu // TW]
                v = sheet_value((tile % (SHEET_W // TW)) * TW + gu % TW, (tile // (SHEET_W // TW)) * TH + gv % TH)
                if v == TRANSPARENT:
                    continue
                a = g["x"] + (py if g["transpose_xy"] else px)
                b = g["y"] + (px if g["transpose_xy"] else py)
                cols = sorted((ox + dx * (b if transposed else a), ox + dx * ((b if transposed else a) + 1)))
                rows = sorted((oy + dy * (a if transposed else b), oy + dy * ((a if transposed else b) + 1)))
                for Y in range(max(rows[0], 0), min(rows[1], H)):
                    for X in range(max(cols[0], 0), min(cols[1], W)):
                        out[Y][X] = panel_rgb(COLORS[v])

    def paint(node, parent):
        if node["hidden"]:
            return
        if node["kind"] == "grid":
            paint_grid(node, parent)
            return
        ox, oy, dx, dy, transposed = parent
        a, b = (node["y"], node["x"]) if transposed else (node["x"], node["y"])
        t = (ox + a * dx, oy + b * dy, dx * node["scale"], dy * node["scale"], transposed)
        for m in node["members"]:
            paint(m, t)

    paint(scene, (0, 0, 1, 1, False))
    return out


def picture(tmp_path, source, **kw):
    prog = tmp_path / "scene.py"
    prog.write_text(source)
    png = tmp_path / "scene.png"
    p = tindral_scene.render(prog, png, **kw)
    assert p.returncode == 0, p.stdout + p.stderr
    with Image.open(png) as im:
        assert im.mode == "RGB"
        return [[im.getpixel((x, y)) for x in range(im.width)] for y in range(im.height)]


def test_scenes_match_the_rules(tmp_path):
    rng = random.Random(105)
    for round in range(20):
        scene = random_group(rng, 0)
        got = picture(tmp_path, program(scene), size=f"{W}x{H}")
        want = render(scene)
        bad = [(x, y, got[y][x], want[y][x]) for y in range(H) for x in range(W) if got[y][x] != want[y][x]]
        assert not bad, f"round {round}: {len(bad)} pixels differ, first {bad[:4]}\n{program(scene)}"


def test_a_scaled_grid_lands_where_the_group_puts_it(tmp_path):
    # Scale 2 at x = 3: a grid at x = 1 starts at column 5 with 2 x 2 pixels; white stays white.
    got = picture(tmp_path, "import displayio\n"
                            "b = displayio.Bitmap(1, 1, 2)\n"
                            "p = displayio.Palette(2)\n"
                            "p[0] = 0xFFFFFF\n"
                            "root = displayio.Group(scale=2, x=3)\n"
                            "root.append(displayio.TileGrid(b, pixel_shader=p, x=1))\n", size="8x3")
    white, black = (255, 255, 255), (0, 0, 0)
    assert got == [[black] * 5 + [white] * 2 + [black]] * 2 + [[black] * 8]


def test_refusals(tmp_path):
    cases = [
        ("x = 1\n", {}, "root: the program has no such global"),
        ("root = 5\n", {}, "root: the global is no displayio.Group"),
        ("import displayio\nroot = displayio.Group()\nscene = displayio.Group()\nroot.append(scene)\n",
         {"group": "scene"}, "scene: the group is a member of another group"),
    ]
    for source, kw, text in cases:
        prog = tmp_path / "scene.py"
        prog.write_text(source)
        p = tindral_scene.render(prog, tmp_path / "none.png", **kw)
        assert p.returncode == 2 and text in p.stderr, p.stderr
        assert not (tmp_path / "none.png").exists()
    prog.write_text("import displayio\nroot = displayio.Group()\n")
    p = tindral_scene.render(prog, tmp_path / "none.png", size="0x5")
    assert p.returncode == 2 and "--png-size" in p.stderr
    p = tindral_scene.render(prog, tmp_path / "missing" / "x.png")
    assert p.returncode == 2 and "the file cannot be written" in p.stderr
