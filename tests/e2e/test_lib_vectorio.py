"""vectorio shapes drawn through tools/tindral_scene.py (tindral-run --png)
and asked with contains(), against a small rasteriser written here from the
shapes' rules: a disc is the pixels whose |x| + |y| <= r, else whose x*x +
y*y <= r*r within the square; a rectangle's corners test pixel centres in
doubled coordinates; a polygon fills by the non-zero winding rule over the
box from its least vertex coordinates up to (not including) its greatest.
Shapes sit at their x, y under the group's origin and steps, unscaled."""
import os
import subprocess
import sys

from PIL import Image

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools"))
import tindral_scene  # noqa: E402

COLORS = [0xFF0000, 0x00FF00, 0x0000FF, 0xFFFF00, 0x00FFFF]
BLACK = (0, 0, 0)


def panel_rgb(color):
    r, g, b = color >> 16, (color >> 8) & 0xFF, color & 0xFF
    r5, g6, b5 = r >> 3, g >> 2, b >> 3
    return ((r5 << 3) | (r5 >> 2), (g6 << 2) | (g6 >> 4), (b5 << 3) | (b5 >> 2))


# The model: shape coordinates -> colour index + 1, or 0.
def disc(x, y, r):
    ax, ay = abs(x), abs(y)
    if ax + ay <= r:
        return True
    if ax > r or ay > r:
        return False
    return x * x + y * y <= r * r


def rounded(x, y, w, h, r):
    if x < 0 or y < 0 or x >= w or y >= h:
        return False
    if r == 0:
        return True
    X, Y, R = 2 * x + 1, 2 * y + 1, 2 * r
    ex = R - X if X < R else X - (2 * w - R) if X > 2 * w - R else 0
    if R <= Y <= 2 * h - R:
        return True
    ey = R - Y if Y < R else Y - (2 * h - R)
    return ex == 0 or ex * ex + ey * ey <= R * R


def winding(points, x, y):
    w = 0
    for (x1, y1), (x2, y2) in zip(points, points[1:] + points[:1]):
        side = (y2 - y1) * (x - x1) - (x2 - x1) * (y - y1)
        if y1 <= y:
            w += y2 > y and side < 0
        else:
            w -= y2 <= y and side > 0
    return w


def model_pixel(s, x, y):
    """What the shape s gives at shape coordinate (x, y): colour index + 1, or 0."""
    fill = (s.get("color_index", 0) + 1) % 65536
    outline = s.get("outline_color_index")
    ow = s.get("outline_width", 0)
    if s["kind"] == "circle":
        r = s["radius"]
        if not disc(x, y, r):
            return 0
        if ow and outline is not None and not disc(x, y, r - ow):
            return outline + 1
        return fill
    if s["kind"] == "rect":
        w, h, r = s["width"], s["height"], s.get("radius", 0)
        if not rounded(x, y, w, h, r):
            return 0
        if ow and outline is not None and not rounded(x - ow, y - ow, (w - 2 * ow) % 65536, (h - 2 * ow) % 65536,
                                                      max(r - ow, 0)):
            return outline + 1
        return fill
    pts = s["points"]
    xs, ys = [p[0] for p in pts], [p[1] for p in pts]
    if not (min(xs) <= x < max(xs) and min(ys) <= y < max(ys)):
        return 0  # outside the polygon's box, whose greatest edges are excluded
    return fill if winding(pts, x, y) else 0


def box(s):
    if s["kind"] == "circle":
        r = s["radius"]
        return -r - 1, -r - 1, r + 1, r + 1
    if s["kind"] == "rect":
        return 0, 0, s["width"], s["height"]
    xs, ys = [p[0] for p in s["points"]], [p[1] for p in s["points"]]
    return min(xs), min(ys), max(xs), max(ys)


def constructor(s):
    kw = {k: v for k, v in s.items() if k not in ("kind",)}
    args = ", ".join(f"{k}={v!r}" for k, v in kw.items())
    cls = {"circle": "Circle", "rect": "Rectangle", "poly": "Polygon"}[s["kind"]]
    return f"vectorio.{cls}(pixel_shader=palette, {args})"


PRELUDE = ("import displayio, vectorio\n"
           f"palette = displayio.Palette({len(COLORS)})\n"
           f"for i, c in enumerate({COLORS!r}):\n"
           "    palette[i] = c\n")

# Each case is drawn alone; together they hold the edges the rules are about.
CASES = [
    {"kind": "circle", "radius": 1, "x": 3, "y": 3},
    {"kind": "circle", "radius": 4, "x": 6, "y": 6, "color_index": 2},
    {"kind": "circle", "radius": 5, "x": 7, "y": 7, "outline_width": 2, "outline_color_index": 3},
    {"kind": "circle", "radius": 5, "x": 7, "y": 7, "outline_width": 2},  # no colour: no outline
    {"kind": "circle", "radius": 6, "x": 0, "y": 2, "color_index": 1},  # cut by the panel's edge
    {"kind": "rect", "width": 7, "height": 5, "x": 2, "y": 3},
    {"kind": "rect", "width": 9, "height": 7, "x": 1, "y": 1, "radius": 3, "color_index": 4},
    {"kind": "rect", "width": 10, "height": 6, "x": 2, "y": 2, "radius": 2, "outline_width": 1,
     "outline_color_index": 1},
    {"kind": "rect", "width": 8, "height": 6, "x": 2, "y": 2, "outline_width": 3, "outline_color_index": 2},
    {"kind": "rect", "width": 1, "height": 1, "x": 0, "y": 0},
    {"kind": "poly", "points": [(0, 0), (8, 0), (8, 8)], "x": 2, "y": 1},
    {"kind": "poly", "points": [(0, 0), (10, 0), (0, 10)], "x": 1, "y": 1, "color_index": 3},
    {"kind": "poly", "points": [(0, 0), (10, 10), (10, 0), (0, 10)], "x": 2, "y": 2},  # self-crossing bow tie
    {"kind": "poly", "points": [(5, 0), (8, 10), (0, 4), (10, 4), (2, 10)], "x": 1, "y": 1},  # pentagram
    {"kind": "poly", "points": [(-3, -2), (6, -2), (6, 5), (-3, 5)], "x": 4, "y": 3, "color_index": 1},
    {"kind": "circle", "radius": 3, "x": 5, "y": 5, "color_index": 65535},  # stored as 0: draws nothing
    {"kind": "rect", "width": 4, "height": 4, "x": 1, "y": 1, "color_index": -1},
]
W, H = 20, 16


def picture(tmp_path, source, size):
    prog = tmp_path / "scene.py"
    prog.write_text(source)
    png = tmp_path / "scene.png"
    p = tindral_scene.render(prog, png, size=size)
    assert p.returncode == 0, p.stdout + p.stderr
    with Image.open(png) as im:
        return [[im.getpixel((x, y)) for x in range(im.width)] for y in range(im.height)], p.stdout


def expected_scene(shapes, group=(0, 0, 1)):
    """Shapes painted bottom first under a root group at (gx, gy) with scale s."""
    gx, gy, scale = group
    out = [[BLACK] * W for _ in range(H)]
    for s in shapes:
        ox, oy = gx + scale * s["x"], gy + scale * s["y"]
        x1, y1, x2, y2 = box(s)
        for sy in range(y1, y2):
            for sx in range(x1, x2):
                v = model_pixel(s, sx, sy)
                X, Y = ox + sx, oy + sy
                if v and 0 <= X < W and 0 <= Y < H and v - 1 != TRANSPARENT:
                    out[Y][X] = panel_rgb(COLORS[v - 1])
    return out


TRANSPARENT = None


def diff(got, want):
    return [(x, y, got[y][x], want[y][x]) for y in range(H) for x in range(W) if got[y][x] != want[y][x]]


def test_each_shape_covers_what_the_rules_give(tmp_path):
    for case in CASES:
        src = PRELUDE + f"root = displayio.Group()\nroot.append({constructor(case)})\n"
        got, _ = picture(tmp_path, src, f"{W}x{H}")
        bad = diff(got, expected_scene([case]))
        assert not bad, f"{case}: {len(bad)} pixels differ, first {bad[:4]}"


def test_contains_answers_the_rules_including_the_excluded_last_column_and_row(tmp_path):
    # contains() over a window a little larger than each shape's box.
    lines = [PRELUDE]
    for case in CASES:
        x1, y1, x2, y2 = box(case)
        lines.append(f"s = {constructor(case)}\n"
                     f"print(''.join('1' if s.contains(x, y) else '0' for y in range({case['y'] + y1 - 1}, "
                     f"{case['y'] + y2 + 1}) for x in range({case['x'] + x1 - 1}, {case['x'] + x2 + 1})))\n")
    prog = tmp_path / "contains.py"
    prog.write_text("".join(lines))
    p = subprocess.run([str(tindral_scene.BUILD / "tindral-run"), prog.name], cwd=tmp_path, capture_output=True,
                       text=True, stdin=subprocess.DEVNULL)
    assert p.returncode == 0, p.stdout + p.stderr
    rows = p.stdout.split()
    assert len(rows) == len(CASES)
    for case, row in zip(CASES, rows):
        x1, y1, x2, y2 = box(case)
        want = "".join("1" if model_pixel(case, x, y) else "0" for y in range(y1 - 1, y2 + 1)
                       for x in range(x1 - 1, x2 + 1))
        assert row == want, case


def test_layers_stack_and_transparency_shows_what_is_below(tmp_path):
    global TRANSPARENT
    shapes = [{"kind": "rect", "width": 14, "height": 10, "x": 1, "y": 1, "color_index": 0},
              {"kind": "circle", "radius": 4, "x": 8, "y": 6, "color_index": 2},
              {"kind": "poly", "points": [(0, 0), (9, 2), (3, 8)], "x": 4, "y": 3, "color_index": 4}]
    src = PRELUDE + "palette.make_transparent(2)\n" + "root = displayio.Group(x=2, y=1)\n" + "".join(
        f"root.append({constructor(s)})\n" for s in shapes)
    got, _ = picture(tmp_path, src, f"{W}x{H}")
    TRANSPARENT = 2
    try:
        bad = diff(got, expected_scene(shapes, group=(2, 1, 1)))
    finally:
        TRANSPARENT = None
    assert not bad, f"{len(bad)} pixels differ, first {bad[:4]}"


def test_a_scaled_group_moves_shapes_by_its_steps_without_scaling_them(tmp_path):
    shapes = [{"kind": "rect", "width": 3, "height": 2, "x": 2, "y": 1, "color_index": 1},
              {"kind": "circle", "radius": 2, "x": 6, "y": 5, "color_index": 3}]
    src = PRELUDE + "root = displayio.Group(scale=2, x=1)\n" + "".join(
        f"root.append({constructor(s)})\n" for s in shapes)
    got, _ = picture(tmp_path, src, f"{W}x{H}")
    bad = diff(got, expected_scene(shapes, group=(1, 0, 2)))
    assert not bad, f"{len(bad)} pixels differ, first {bad[:4]}"


def test_hidden_shapes_draw_nothing_but_still_contain(tmp_path):
    src = PRELUDE + ("root = displayio.Group()\n"
                     "c = vectorio.Circle(pixel_shader=palette, radius=3, x=5, y=5)\n"
                     "c.hidden = True\n"
                     "root.append(c)\n"
                     "print(c.contains(5, 5), c.contains(9, 5))\n")
    got, out = picture(tmp_path, src, f"{W}x{H}")
    assert out == "True False\n"
    assert got == [[BLACK] * W for _ in range(H)]


def test_coordinates_at_the_16_bit_limits_need_no_wider_words_than_64_bits(tmp_path):
    # Winding products of two 16-bit differences and a radius of 50000 squared
    # lie beyond 32 bits; the answers must still be the exact ones.
    big = [(-32768, -32768), (32767, -32768), (32767, 32767)]
    probes = [(30000, -30000), (-30000, 30000), (32766, 32766), (0, 1), (1, 0), (-32768, -32767), (32766, -32768)]
    circle_probes = [(32767, 32767), (32767, 0), (-32768, -32768), (25000, 25000)]
    src = PRELUDE + (f"p = vectorio.Polygon(pixel_shader=palette, points={big!r})\n"
                     f"print([p.contains(x, y) for x, y in {probes!r}])\n"
                     "c = vectorio.Circle(pixel_shader=palette, radius=50000)\n"
                     f"print([c.contains(x, y) for x, y in {circle_probes!r}])\n")
    prog = tmp_path / "limits.py"
    prog.write_text(src)
    p = subprocess.run([str(tindral_scene.BUILD / "tindral-run"), prog.name], cwd=tmp_path, capture_output=True,
                       text=True, stdin=subprocess.DEVNULL)
    assert p.returncode == 0, p.stdout + p.stderr
    poly = {"kind": "poly", "points": big}
    want_poly = [bool(model_pixel(poly, x, y)) for x, y in probes]
    want_circle = [disc(x, y, 50000) for x, y in circle_probes]
    assert p.stdout == f"{want_poly}\n{want_circle}\n"
    assert True in want_poly and False in want_poly and True in want_circle
