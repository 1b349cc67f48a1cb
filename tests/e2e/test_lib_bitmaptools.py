"""bitmaptools on the simulated board against outside answers: Pillow for
integer zooms and flood fills, NumPy for copies, fills and files it wrote,
and small models written here from the tools' rules (float32 rotozoom,
serpentine error diffusion, alpha blending, Bresenham and midpoint
circles) where no library computes the same thing; and a drawn bitmap as a
16-bit panel shows it."""
import os
import random
import struct
import sys

import numpy as np
from PIL import Image, ImageDraw

from bitmap_io import PRELUDE, from_hex, to_file
from libcheck import run

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools"))
import tindral_scene  # noqa: E402

F = np.float32


def random_bitmap(rng, w, h, count):
    return np.array([[rng.randrange(count) for _ in range(w)] for _ in range(h)], dtype=np.int64)


def board(tmp_path, body, arrays):
    """Runs body after loading each (name, array, count) as a Bitmap of that name; answers the output."""
    lines = [PRELUDE]
    for name, (a, count) in arrays.items():
        bits = 16 if count > 256 else 8 if count > 16 else 4 if count > 4 else 2 if count > 2 else 1
        (tmp_path / f"{name}.bin").write_bytes(to_file(a, bits))
        lines.append(f"{name} = load('{name}.bin', {a.shape[1]}, {a.shape[0]}, {count})\n")
    return run("".join(lines) + body, tmp_path)


def test_rotozoom_integer_zoom_is_pillows_nearest_resize(tmp_path):
    rng = random.Random(1)
    src = random_bitmap(rng, 12, 10, 256)
    body = ("for s in (1.0, 2.0, 4.0):\n"
            "    for skip in (None, 7):\n"
            "        d = displayio.Bitmap(48, 40, 256)\n"
            "        bitmaptools.rotozoom(d, src, ox=0, oy=0, px=0, py=0, scale=s, skip_index=skip)\n"
            "        dump(d)\n")
    lines = board(tmp_path, "import bitmaptools\n" + body, {"src": (src, 256)})
    pil = Image.fromarray(src.astype(np.uint8), "L")
    i = 0
    for s in (1, 2, 4):
        zoomed = np.asarray(pil.resize((12 * s, 10 * s), Image.NEAREST)).astype(np.int64)
        for skip in (None, 7):
            want = np.zeros((40, 48), dtype=np.int64)
            want[:10 * s, :12 * s] = zoomed
            if skip is not None:
                want[:10 * s, :12 * s][zoomed == skip] = 0
            assert (from_hex(lines[i], 48, 40, 8) == want).all(), (s, skip)
            i += 1


def clip_pair(a, b, size):
    a, b = min(a, b), max(a, b)
    return min(max(a, 0), size), min(max(b, 0), size)


def trunc16(v):
    return int(max(min(float(v), 32767), -32768))


def rotozoom_model(dest, src, s, c, ox, oy, px, py, scale, dclip, sclip, skip):
    """The destination walk in single precision: the clipped box of the
    transformed corners, then incremental source coordinates."""
    h, w = src.shape
    dh, dw = dest.shape
    dx0, dx1 = clip_pair(dclip[0][0], dclip[1][0], dw)
    dy0, dy1 = clip_pair(dclip[0][1], dclip[1][1], dh)
    sx0, sx1 = clip_pair(sclip[0][0], sclip[1][0], w)
    sy0, sy1 = clip_pair(sclip[0][1], sclip[1][1], h)
    scale = F(scale)
    xs, ys = [], []
    for kx, ky in ((0, 0), (w, 0), (w, h), (0, h)):
        ddx, ddy = F(kx - px), F(ky - py)
        xs.append(trunc16(F(ox) + scale * (c * ddx - s * ddy)))
        ys.append(trunc16(F(oy) + scale * (s * ddx + c * ddy)))
    minx, maxx = max(dx0, min([dx1] + xs)), min(max([dx0] + xs), dx1 - 1)
    miny, maxy = max(dy0, min([dy1] + ys)), min(max([dy0] + ys), dy1 - 1)
    out = dest.copy()
    inv = F(1) / scale
    dux, dvx, duy, dvy = c * inv, -s * inv, s * inv, c * inv
    rowu = F(px) + (F(minx - ox) * c + F(miny - oy) * s) * inv
    rowv = F(py) + (F(miny - oy) * c - F(minx - ox) * s) * inv
    for y in range(miny, maxy + 1):
        u, v = rowu, rowv
        for x in range(minx, maxx + 1):
            if sx0 <= u < sx1 and sy0 <= v < sy1:
                val = src[int(v), int(u)]
                if skip is None or val != skip:
                    out[y, x] = val
            u, v = u + dux, v + dvx
        rowu, rowv = rowu + duy, rowv + dvy
    return out


def test_rotozoom_follows_the_single_precision_walk(tmp_path):
    rng = random.Random(2)
    src = random_bitmap(rng, 17, 11, 256)
    cases = [(0.0, 1.0, 20, 15, 8, 5, ((0, 0), (40, 30)), ((0, 0), (17, 11)), None),
             (0.7, 1.0, 20, 15, 8, 5, ((0, 0), (40, 30)), ((0, 0), (17, 11)), None),
             (1.5707964, 1.5, 20, 15, 8, 5, ((0, 0), (40, 30)), ((0, 0), (17, 11)), 3),
             (-2.3, 0.75, 5, 28, 0, 0, ((3, 4), (35, 25)), ((2, 1), (15, 9)), None),
             (3.1, 2.5, 39, 0, 16, 10, ((40, 30), (10, 0)), ((17, 11), (0, 0)), 200),
             (0.2, 1.0, -10, 50, 3, 3, ((-5, -5), (60, 60)), ((-3, 0), (30, 5)), None),
             (5.0, 0.3, 20, 15, 8, 5, ((0, 0), (40, 30)), ((0, 0), (17, 11)), None)]
    body = ["import bitmaptools, math, struct\n"]
    for angle, scale, ox, oy, px, py, dclip, sclip, skip in cases:
        body.append(f"print(struct.pack('<ff', math.sin({angle!r}), math.cos({angle!r})).hex())\n"
                    "d = displayio.Bitmap(40, 30, 256)\nd.fill(1)\n"
                    f"bitmaptools.rotozoom(d, src, ox={ox}, oy={oy}, px={px}, py={py}, angle={angle!r}, "
                    f"scale={scale!r}, dest_clip0={dclip[0]}, dest_clip1={dclip[1]}, source_clip0={sclip[0]}, "
                    f"source_clip1={sclip[1]}, skip_index={skip})\ndump(d)\n")
    lines = board(tmp_path, "".join(body), {"src": (src, 256)})
    for i, (angle, scale, ox, oy, px, py, dclip, sclip, skip) in enumerate(cases):
        # math.sin answers a float object, which keeps 30 bits: the walk used
        # the library's full single-precision value, one of its neighbours.
        s30, c30 = struct.unpack("<II", bytes.fromhex(lines[2 * i]))
        got = from_hex(lines[2 * i + 1], 40, 30, 8)
        dest = np.ones((30, 40), dtype=np.int64)
        near = sorted(((ds, dc) for ds in range(-3, 4) for dc in range(-3, 4)), key=lambda d: abs(d[0]) + abs(d[1]))
        for ds, dc in near:
            s, c = (np.array([v], dtype=np.uint32).view(F)[0] for v in (s30 + ds, c30 + dc))
            if (rotozoom_model(dest, src, s, c, ox, oy, px, py, scale, dclip, sclip, skip) == got).all():
                break
        else:
            raise AssertionError(f"no single-precision sine and cosine near the board's give its picture: {cases[i]}")


def test_blit_is_numpys_slice_copy(tmp_path):
    rng = random.Random(3)
    cases = []
    for count in (16, 256, 65536):
        for _ in range(6):
            x1, x2 = sorted(rng.randrange(0, 13) for _ in range(2))
            y1, y2 = sorted(rng.randrange(0, 10) for _ in range(2))
            x, y = rng.randrange(0, 21), rng.randrange(0, 16)
            skips = rng.choice([(None, None), (rng.randrange(count), None), (None, 0), (rng.randrange(count), 0)])
            cases.append((count, x, y, x1, y1, x2, y2) + skips)
    arrays = {}
    body = ["import bitmaptools\n"]
    for i, (count, x, y, x1, y1, x2, y2, ss, sd) in enumerate(cases):
        arrays[f"s{i}"] = (random_bitmap(rng, 12, 9, count), count)
        arrays[f"d{i}"] = (random_bitmap(rng, 20, 15, count) * rng.randrange(2), count)
        body.append(f"bitmaptools.blit(d{i}, s{i}, {x}, {y}, {x1}, {y1}, {x2}, {y2}, skip_source_index={ss}, "
                    f"skip_dest_index={sd})\ndump(d{i})\n")
    # A bitmap copied onto itself in each direction, as scrolling does.
    for i, (dx, dy) in enumerate(((0, 1), (0, -1), (1, 0), (-1, 0), (2, 3), (-3, -2))):
        for count in (16, 256, 65536):
            name = f"self{i}_{count}"
            arrays[name] = (random_bitmap(rng, 10, 8, count), count)
            x1, y1 = max(-dx, 0), max(-dy, 0)
            body.append(f"bitmaptools.blit({name}, {name}, {max(dx, 0)}, {max(dy, 0)}, {x1}, {y1}, "
                        f"{x1 + 10 - abs(dx)}, {y1 + 8 - abs(dy)})\ndump({name})\n")
    lines = board(tmp_path, "".join(body), arrays)
    bits_of = {16: 4, 256: 8, 65536: 16}
    for i, (count, x, y, x1, y1, x2, y2, ss, sd) in enumerate(cases):
        src, dest = arrays[f"s{i}"][0], arrays[f"d{i}"][0].copy()
        w, h = min(x2 - x1, 20 - x), min(y2 - y1, 15 - y)
        part = src[y1:y1 + h, x1:x1 + w]
        region = dest[y:y + h, x:x + w]
        keep = np.zeros(part.shape, dtype=bool)
        if ss is not None:
            keep |= part == ss
        if sd is not None:
            keep |= region == sd
        region[~keep] = part[~keep]
        assert (from_hex(lines[i], 20, 15, bits_of[count]) == dest).all(), cases[i]
    n = len(cases)
    for i, (dx, dy) in enumerate(((0, 1), (0, -1), (1, 0), (-1, 0), (2, 3), (-3, -2))):
        for j, count in enumerate((16, 256, 65536)):
            a = arrays[f"self{i}_{count}"][0]
            want = a.copy()
            x1, y1, w, h = max(-dx, 0), max(-dy, 0), 10 - abs(dx), 8 - abs(dy)
            want[max(dy, 0):max(dy, 0) + h, max(dx, 0):max(dx, 0) + w] = a[y1:y1 + h, x1:x1 + w]
            assert (from_hex(lines[n + 3 * i + j], 10, 8, bits_of[count]) == want).all(), (dx, dy, count)


def test_fill_region_and_arrayblit_are_numpys_assignments(tmp_path):
    rng = random.Random(4)
    cases = []
    for count in (2, 16, 256, 65536):
        for _ in range(4):
            x1, x2 = sorted(rng.randrange(0, 14) for _ in range(2))
            y1, y2 = sorted(rng.randrange(0, 10) for _ in range(2))
            cases.append((count, x1, y1, x2, y2, rng.randrange(count)))
    blits = []
    for typecode, top in (("B", 255), ("H", 65535), ("I", 1 << 20)):
        for count in (16, 256, 65536):
            x1, x2 = sorted(rng.randrange(0, 14) for _ in range(2))
            y1, y2 = sorted(rng.randrange(0, 10) for _ in range(2))
            data = [rng.randrange(top + 1) for _ in range((x2 - x1) * (y2 - y1) + rng.randrange(3))]
            skip = rng.choice([None, data[0] if data else None])
            blits.append((typecode, count, x1, y1, x2, y2, data, skip))
    body = ["import array, bitmaptools\n"]
    arrays = {}
    for i, (count, x1, y1, x2, y2, v) in enumerate(cases):
        arrays[f"f{i}"] = (random_bitmap(rng, 13, 9, count), count)
        body.append(f"bitmaptools.fill_region(f{i}, {x1}, {y1}, {x2}, {y2}, {v})\ndump(f{i})\n")
    for i, (typecode, count, x1, y1, x2, y2, data, skip) in enumerate(blits):
        arrays[f"a{i}"] = (random_bitmap(rng, 13, 9, count), count)
        body.append(f"bitmaptools.arrayblit(a{i}, array.array({typecode!r}, {data}), {x1}, {y1}, {x2}, {y2}, "
                    f"skip_index={skip})\ndump(a{i})\n")
    lines = board(tmp_path, "".join(body), arrays)
    bits_of = {2: 1, 16: 4, 256: 8, 65536: 16}
    for i, (count, x1, y1, x2, y2, v) in enumerate(cases):
        want = arrays[f"f{i}"][0].copy()
        want[y1:y2, x1:x2] = v
        assert (from_hex(lines[i], 13, 9, bits_of[count]) == want).all(), cases[i]
    for i, (typecode, count, x1, y1, x2, y2, data, skip) in enumerate(blits):
        want = arrays[f"a{i}"][0].copy()
        n = (x2 - x1) * (y2 - y1)
        values = np.array(data[:n], dtype=np.int64).reshape(y2 - y1, x2 - x1)
        region = want[y1:y2, x1:x2]
        write = values != skip if skip is not None else np.ones(values.shape, dtype=bool)
        region[write] = values[write] & (count - 1)
        assert (from_hex(lines[len(cases) + i], 13, 9, bits_of[count]) == want).all(), blits[i][:6]


def test_boundary_fill_is_pillows_flood_fill(tmp_path):
    rng = random.Random(5)
    cases = []
    for _ in range(8):
        a = random_bitmap(rng, 24, 18, 3)
        x, y = rng.randrange(24), rng.randrange(18)
        fill = rng.randrange(4, 16)
        cases.append((a, x, y, fill))
    arrays = {f"b{i}": (a, 16) for i, (a, _, _, _) in enumerate(cases)}
    body = "import bitmaptools\n" + "".join(
        f"bitmaptools.boundary_fill(b{i}, {x}, {y}, {fill})\ndump(b{i})\n" for i, (_, x, y, fill) in enumerate(cases))
    lines = board(tmp_path, body, arrays)
    for i, (a, x, y, fill) in enumerate(cases):
        im = Image.fromarray(a.astype(np.uint8), "L").copy()  # a copy Pillow may draw into
        ImageDraw.floodfill(im, (x, y), fill, thresh=0)
        assert (from_hex(lines[i], 24, 18, 4) == np.asarray(im)).all(), (x, y)


def file_rows(values, bits, element_size, reverse, swap):
    """The file a writer with these conventions makes of values, row by row."""
    h, w = values.shape
    row_len = element_size * -(-bits * w // (8 * element_size))
    out = bytearray()
    for row in values:
        data = bytearray(row_len)
        for x, v in enumerate(int(v) for v in row):
            if bits < 8:
                per = 8 // bits
                k = x % per
                shift = bits * ((per - 1 - k) if reverse else k)
                data[x // per] |= v << shift
            elif bits == 24:
                data[3 * x:3 * x + 3] = v.to_bytes(3, "big")
            else:
                data[x * bits // 8:(x + 1) * bits // 8] = v.to_bytes(bits // 8, "little")
        if swap:
            data = b"".join(bytes(data[i:i + element_size])[::-1] for i in range(0, row_len, element_size))
        out += data
    return bytes(out)


READ_CASES = [(1, 1, False, False), (1, 1, True, False), (1, 4, False, False), (2, 1, False, False),
              (2, 2, True, False), (4, 1, False, False), (4, 1, True, False), (4, 4, False, False),
              (8, 1, False, False), (8, 2, False, True), (16, 1, False, False), (16, 2, False, True),
              (16, 4, False, True), (24, 1, False, False), (32, 4, False, False), (32, 4, False, True),
              (32, 2, False, True)]


def test_readinto_reads_the_files_numpy_wrote(tmp_path):
    rng = random.Random(6)
    body = ["import bitmaptools\n"]
    want = []
    for i, (bits, esize, reverse, swap) in enumerate(READ_CASES):
        w, h = rng.choice([1, 3, 7, 13, 32]), rng.choice([1, 2, 5])
        count = 65536 if bits > 8 else 1 << bits
        values = random_bitmap(rng, w, h, 1 << min(bits, 24)) if bits < 32 else \
            np.array([[rng.getrandbits(32) for _ in range(w)] for _ in range(h)], dtype=np.int64)
        if bits in (8, 16, 32) and not swap and esize == 1:
            data = values.astype({8: "u1", 16: "<u2", 32: "<u4"}[bits]).tobytes()  # NumPy's own writer
        else:
            data = file_rows(values, bits, esize, reverse, swap)
        (tmp_path / f"r{i}.raw").write_bytes(data)
        for reverse_rows in (False, True):
            body.append(f"b = displayio.Bitmap({w}, {h}, {count})\n"
                        f"with open('r{i}.raw', 'rb') as f:\n"
                        f"    bitmaptools.readinto(b, f, {bits}, {esize}, {reverse}, {swap}, {reverse_rows})\n"
                        "dump(b)\n")
            rows = values[::-1] if reverse_rows else values
            want.append((rows & (count - 1), w, h, 16 if bits > 8 else bits))
    lines = run(PRELUDE + "".join(body), tmp_path)
    assert len(lines) == len(want)
    for line, (rows, w, h, depth), case in zip(lines, want, [c for c in READ_CASES for _ in (0, 1)]):
        assert (from_hex(line, w, h, depth) == rows).all(), case


def test_readinto_refuses_short_and_unreadable_files(tmp_path):
    data = bytes(range(1, 25))  # 4 x 3 at 16 bits
    for cut in range(len(data)):
        (tmp_path / f"cut{cut}.raw").write_bytes(data[:cut])
    (tmp_path / "whole.raw").write_bytes(data)
    prog = PRELUDE + f"""
import bitmaptools
for cut in range({len(data)}):
    b = displayio.Bitmap(4, 3, 65536)
    try:
        with open('cut%d.raw' % cut, 'rb') as f:
            bitmaptools.readinto(b, f, 16)
        print('read', cut)
    except EOFError:
        print('eof', cut, [b[i] for i in range(12)])
with open('whole.raw', 'wb') as f:
    try:
        bitmaptools.readinto(displayio.Bitmap(4, 3, 65536), f, 16)
    except OSError as e:
        print('oserror', type(e).__name__)
b = displayio.Bitmap(4, 3, 65536)
with open('whole.raw', 'rb') as f:
    f.close()
    try:
        bitmaptools.readinto(b, f, 16)
    except (OSError, ValueError) as e:
        print('closed', type(e).__name__)
"""
    lines = run(prog, tmp_path)
    values = [int.from_bytes(data[2 * i:2 * i + 2], "little") for i in range(12)]
    want = []
    for cut in range(len(data)):
        rows = cut // 8  # whole rows before the short one
        want.append(f"eof {cut} {values[:4 * rows] + [0] * (12 - 4 * rows)}")
    assert lines[:len(data)] == want
    assert lines[len(data)] == "oserror OSError"
    assert lines[len(data) + 1].startswith("closed ")


def luminance_565(p, cs):
    if "SWAPPED" in cs:
        p = ((p & 0xFF) << 8) | (p >> 8)
    r, g, b = (p >> 8) & 0xF8, (p >> 3) & 0xFC, (p << 3) & 0xFF
    if cs.startswith("BGR"):
        r, b = b, r
    return (78 * r + 154 * g + 29 * b) >> 8


def toward_zero(n, d):
    q = abs(n) // d
    return q if n >= 0 else -q


def wrap16(v):
    return (v + 32768) % 65536 - 32768


KERNELS = {"Atkinson": (32, [(2, 0, 32), (-1, 1, 32), (0, 1, 32), (1, 1, 32), (0, 2, 32)]),
           "FloydStenberg": (112, [(-1, 1, 48), (0, 1, 80), (1, 1, 16)])}


def dither_model(lum, algorithm):
    """Serpentine error diffusion with a carried right-hand error that runs on across rows."""
    h, w = len(lum), len(lum[0])
    right, terms = KERNELS[algorithm]
    cells = [list(row) for row in lum]
    out = [[0] * w for _ in range(h)]
    carried = 0
    for y in range(h):
        step = -1 if y % 2 else 1
        for x in (range(w - 1, -1, -1) if y % 2 else range(w)):
            e = carried + cells[y][x]
            o = 1 if e > 127 else 0
            a = e - 255 * o
            out[y][x] = o
            for dx, dy, weight in terms:
                tx, ty = x + step * dx, y + dy
                if 0 <= tx < w and ty < h:
                    cells[ty][tx] = wrap16(cells[ty][tx] + toward_zero(a * weight, 256))
            carried = wrap16(toward_zero(a * right, 256))
    return np.array(out)


def test_dither_matches_the_error_diffusion_model(tmp_path):
    rng = random.Random(7)
    cases = []
    for algorithm in KERNELS:
        for cs in ("L8", "RGB565", "RGB565_SWAPPED", "BGR565", "BGR565_SWAPPED"):
            for depth in (1, 16):
                w, h = rng.choice([(9, 5), (16, 4), (3, 7), (1, 1)])
                count = 256 if cs == "L8" else 65536
                cases.append((algorithm, cs, depth, random_bitmap(rng, w, h, count), count))
    arrays = {f"s{i}": (a, count) for i, (_, _, _, a, count) in enumerate(cases)}
    body = ["import bitmaptools\n"]
    for i, (algorithm, cs, depth, a, _) in enumerate(cases):
        body.append(f"d = displayio.Bitmap({a.shape[1]}, {a.shape[0]}, {1 << depth})\n"
                    f"bitmaptools.dither(d, s{i}, displayio.Colorspace.{cs}, bitmaptools.DitherAlgorithm.{algorithm})\n"
                    "dump(d)\n")
    lines = board(tmp_path, "".join(body), arrays)
    assert len(lines) == len(cases)
    for line, (algorithm, cs, depth, a, _) in zip(lines, cases):
        lum = [[int(v) if cs == "L8" else luminance_565(int(v), cs) for v in row] for row in a]
        want = dither_model(lum, algorithm) * (1 if depth == 1 else 0xFFFF)
        assert (from_hex(line, a.shape[1], a.shape[0], depth) == want).all(), (algorithm, cs, depth)


def blend_values(s1, s2, f1, f2, screen):
    p1, p2 = f1 * s1, f2 * s2
    blend = p1 + p2 - toward_zero(p1 * p2, 65536) if screen else p2 + toward_zero(p1 * (256 - f2), 256)
    return blend


def alphablend_model(d, a, b, cs, factor1, factor2, screen, skip1, skip2, mask):
    f1 = int(F(factor1) * 256)
    f2base = int(F(factor2) * 256)
    out = d.copy()
    swap = "SWAPPED" in cs
    for y in range(d.shape[0]):
        for x in range(d.shape[1]):
            s1, s2, old = int(a[y, x]), int(b[y, x]), int(d[y, x])
            if swap:
                s1, s2, old = (((v & 0xFF) << 8) | (v >> 8) for v in (s1, s2, old))
            use1, use2 = skip1 is None or s1 != skip1, skip2 is None or s2 != skip2
            f2 = f2base
            if mask is not None:
                m = int(mask[y, x])
                use2 = use2 and m != 0
                f2 = toward_zero(f2 * m + 127, 255)
            denom = f1 + f2 - toward_zero(f1 * f2, 256)
            if cs == "L8":
                if use1 and use2:
                    r = 0 if denom <= 0 else toward_zero(blend_values(s1, s2, f1, f2, screen), denom)
                elif use1 or use2:
                    r = toward_zero((f1 * s1) if use1 else (f2 * s2), 256)
                else:
                    continue
                out[y, x] = min(max(r, 0), 255)
                continue
            if use1 and use2:
                if denom <= 0:
                    continue
                ch = [toward_zero(blend_values(c1, c2, f1, f2, screen), denom) for c1, c2 in
                      (((s1 >> 8) & 0xF8, (s2 >> 8) & 0xF8), ((s1 >> 3) & 0xFC, (s2 >> 3) & 0xFC),
                       ((s1 << 3) & 0xFF, (s2 << 3) & 0xFF))]
                v = ((ch[0] << 8) & 0xF800) | ((ch[1] << 3) & 0x07E0) | ((ch[2] >> 3) & 0x1F)
            elif use1 or use2:
                p, f = (s1, f1) if use1 else (s2, f2)
                v = (toward_zero((p & 0xF800) * f, 256) | toward_zero((p & 0x07E0) * f, 256) |
                     toward_zero((p & 0x1F) * f, 256)) & 0xFFFF
            else:
                continue
            out[y, x] = ((v & 0xFF) << 8) | (v >> 8) if swap else v
    return out


def test_alphablend_matches_the_blending_model(tmp_path):
    rng = random.Random(8)
    cases = []
    for cs in ("L8", "RGB565", "RGB565_SWAPPED", "BGR565"):
        count = 256 if cs == "L8" else 65536
        for factor1, factor2 in ((0.5, None), (0.3, 0.9), (1.0, 0.0), (0.8, 0.6), (0.0, 0.0), (1.7, 0.2)):
            screen = rng.random() < 0.5
            skip1 = rng.choice([None, rng.randrange(4)])
            skip2 = rng.choice([None, rng.randrange(4)])
            masked = rng.random() < 0.4
            cases.append((cs, count, factor1, factor2, screen, skip1, skip2, masked))
    arrays = {}
    body = ["import bitmaptools\n"]
    for i, (cs, count, f1, f2, screen, skip1, skip2, masked) in enumerate(cases):
        for name in ("d", "a", "b"):
            values = random_bitmap(rng, 8, 5, count)
            values[values % 7 == 0] %= 4  # some pixels equal to the skip indexes
            arrays[f"{name}{i}"] = (values, count)
        if masked:
            arrays[f"m{i}"] = (random_bitmap(rng, 8, 5, 256) * (random_bitmap(rng, 8, 5, 2)), 256)
        mode = "Screen" if screen else "Normal"
        body.append(f"bitmaptools.alphablend(d{i}, a{i}, b{i}, displayio.Colorspace.{cs}, {f1}, {f2}, "
                    f"blendmode=bitmaptools.BlendMode.{mode}, skip_source1_index={skip1}, "
                    f"skip_source2_index={skip2}, mask={f'm{i}' if masked else None})\ndump(d{i})\n")
    lines = board(tmp_path, "".join(body), arrays)
    for i, (cs, count, f1, f2, screen, skip1, skip2, masked) in enumerate(cases):
        f2 = 1.0 - F(f1) if f2 is None else f2
        mask = arrays[f"m{i}"][0] if masked else None
        want = alphablend_model(arrays[f"d{i}"][0], arrays[f"a{i}"][0], arrays[f"b{i}"][0], cs, f1, f2, screen,
                                skip1, skip2, mask)
        assert (from_hex(lines[i], 8, 5, 8 if cs == "L8" else 16) == want).all(), cases[i]


def line_model(points, x1, y1, x2, y2):
    if x1 == x2:
        points.update((x1, y) for y in range(min(y1, y2), max(y1, y2) + 1))
        return
    if y1 == y2:
        points.update((x, y1) for x in range(min(x1, x2), max(x1, x2) + 1))
        return
    steep = abs(y2 - y1) > abs(x2 - x1)
    if steep:
        x1, y1, x2, y2 = y1, x1, y2, x2
    if x1 > x2:
        x1, y1, x2, y2 = x2, y2, x1, y1
    dx, dy = x2 - x1, abs(y2 - y1)
    err, y = dx // 2, y1
    for x in range(x1, x2 + 1):
        points.add((y, x) if steep else (x, y))
        err -= dy
        if err < 0:
            y += 1 if y1 < y2 else -1
            err += dx


def circle_model(points, cx, cy, r):
    i, d = 0, 3 - 2 * r
    while i <= r:
        points.update({(cx + i, cy + r), (cx - i, cy + r), (cx + i, cy - r), (cx - i, cy - r),
                       (cx + r, cy + i), (cx - r, cy + i), (cx + r, cy - i), (cx - r, cy - i)})
        if d > 0:
            d += 4 * (i - r) + 10
            r -= 1
        else:
            d += 4 * i + 6
        i += 1


def test_lines_polygons_and_circles_follow_the_models(tmp_path):
    rng = random.Random(9)
    W, H = 30, 20
    shapes = []
    for _ in range(12):
        shapes.append(("line", [rng.randrange(-10, 40) for _ in range(4)]))
    for _ in range(6):
        n = rng.randrange(1, 6)
        shapes.append(("poly", [[rng.randrange(-5, 35) for _ in range(n)], [rng.randrange(-5, 25) for _ in range(n)],
                                rng.random() < 0.7]))
    for _ in range(8):
        shapes.append(("circle", [rng.randrange(0, W + 1), rng.randrange(0, H + 1), rng.randrange(0, 25)]))
    body = ["import array, bitmaptools\n"]
    for kind, args in shapes:
        body.append("b = displayio.Bitmap(30, 20, 2)\n")
        if kind == "line":
            body.append(f"bitmaptools.draw_line(b, {', '.join(map(str, args))}, 1)\n")
        elif kind == "poly":
            body.append(f"bitmaptools.draw_polygon(b, array.array('h', {args[0]}), array.array('h', {args[1]}), 1, "
                        f"{args[2]})\n")
        else:
            body.append(f"bitmaptools.draw_circle(b, {', '.join(map(str, args))}, 1)\n")
        body.append("dump(b)\n")
    lines = run(PRELUDE + "".join(body), tmp_path)
    assert len(lines) == len(shapes)
    for line, (kind, args) in zip(lines, shapes):
        points = set()
        if kind == "line":
            line_model(points, *args)
        elif kind == "poly":
            xs, ys, close = args
            for i in range(len(xs) - 1 + close):
                j = (i + 1) % len(xs)
                line_model(points, xs[i], ys[i], xs[j], ys[j])
        else:
            circle_model(points, *args)
        want = np.zeros((H, W), dtype=np.int64)
        for x, y in points:
            if 0 <= x < W and 0 <= y < H:
                want[y, x] = 1
        assert (from_hex(line, W, H, 1) == want).all(), (kind, args)


def test_a_drawn_bitmap_shows_on_the_panel(tmp_path):
    """Tools drawing into a bitmap a TileGrid shows, looked at as a person sees the panel."""
    prog = tmp_path / "scene.py"
    prog.write_text("""
import array, bitmaptools, displayio
colours = [0x000000, 0xFF0000, 0x00FF00, 0x0000FF]
pal = displayio.Palette(4)
for i, c in enumerate(colours):
    pal[i] = c
b = displayio.Bitmap(24, 16, 4)
bitmaptools.fill_region(b, 2, 2, 10, 8, 1)
bitmaptools.draw_circle(b, 16, 8, 5, 2)
bitmaptools.draw_line(b, 0, 15, 23, 0, 3)
bitmaptools.boundary_fill(b, 16, 8, 3)
root = displayio.Group()
root.append(displayio.TileGrid(b, pixel_shader=pal))
""")
    png = tmp_path / "scene.png"
    p = tindral_scene.render(prog, png, size="24x16")
    assert p.returncode == 0, p.stdout + p.stderr
    points = {1: {(x, y) for x in range(2, 10) for y in range(2, 8)}, 2: set(), 3: set()}
    circle_model(points[2], 16, 8, 5)
    line_model(points[3], 0, 15, 23, 0)
    want = np.zeros((16, 24), dtype=np.int64)
    for v in (1, 2, 3):
        for x, y in points[v]:
            want[y, x] = v
    flood = Image.fromarray(want.astype(np.uint8), "L").copy()
    ImageDraw.floodfill(flood, (16, 8), 3, thresh=0)
    want = np.asarray(flood)
    panel = {0: (0, 0, 0), 1: (255, 0, 0), 2: (0, 255, 0), 3: (0, 0, 255)}
    with Image.open(png) as im:
        got = np.asarray(im.convert("RGB"))
    expected = np.array([[panel[int(v)] for v in row] for row in want], dtype=np.uint8)
    assert (got == expected).all(), np.argwhere((got != expected).any(axis=2))[:5]


def test_readinto_reads_files_from_the_drive(tmp_path):
    """Files copied onto the board's drive by mtools, read by a program on the drive's FAT volume."""
    from drive_support import flash_arg, run_ok, tool
    rng = random.Random(10)
    state = tmp_path / "state"
    run_ok(state, "pass\n", tmp_path)
    values = random_bitmap(rng, 40, 30, 65536)
    (tmp_path / "pixels.raw").write_bytes(values.astype(">u2").tobytes())  # big-endian values
    (tmp_path / "short.raw").write_bytes(values.astype(">u2").tobytes()[:40 * 2 * 7 + 5])
    for name in ("pixels.raw", "short.raw"):
        tool("mcopy", "-o", "-i", flash_arg(state), str(tmp_path / name), "::" + name)
    out = run_ok(state, PRELUDE + """
import bitmaptools
b = displayio.Bitmap(40, 30, 65536)
with open('/pixels.raw', 'rb') as f:
    bitmaptools.readinto(b, f, 16, 2, swap_bytes_in_element=True, reverse_rows=True)
dump(b)
s = displayio.Bitmap(40, 30, 65536)
try:
    with open('/short.raw', 'rb') as f:
        bitmaptools.readinto(s, f, 16)
except EOFError:
    print('short')
dump(s)
""", tmp_path).splitlines()
    assert (from_hex(out[0], 40, 30, 16) == values[::-1]).all()
    assert out[1] == "short"
    swapped = ((values & 0xFF) << 8) | (values >> 8)
    want = np.zeros((30, 40), dtype=np.int64)
    want[:7] = swapped[:7]
    assert (from_hex(out[2], 40, 30, 16) == want).all()
