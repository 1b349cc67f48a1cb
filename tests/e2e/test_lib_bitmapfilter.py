"""bitmapfilter on the simulated board against NumPy models of the filters:
convolution over edge-repeated neighbourhoods, the channel mix matrix,
solarizing in YUV, per-channel lookups, false colour by luminance and the
two-source blend table, each with a mask. Parameters are chosen exact in
the board's 30-bit floats, so the fixed-point conversions agree exactly."""
import random

import numpy as np

from bitmap_io import PRELUDE, from_hex, to_file
from libcheck import run

F = np.float32
W, H = 11, 7


def swap16(v):
    return ((v & 0xFF) << 8) | (v >> 8)


def channels(s):
    return (s >> 3) & 31, ((s & 7) << 3) | (s >> 13), (s >> 8) & 31


def stored(r, g, b):
    return swap16((r << 11) | (g << 5) | b)


def eight_bit(r, g, b):
    return (r << 3) | (r >> 2), (g << 2) | (g >> 4), (b << 3) | (b >> 2)


def luminance(r, g, b):
    r8, g8, b8 = eight_bit(r, g, b)
    return (38 * r8 + 75 * g8 + 15 * b8) >> 7


def fixed(v):
    return int(np.rint(F(v)))


def morph_model(a, kernel, mul, add, threshold, offset, invert):
    side = int(len(kernel) ** 0.5)
    k = side // 2
    weights = np.array(kernel, dtype=np.int64).reshape(side, side)
    if mul is None:
        total = int(weights.sum())
        mul = F(1) if total == 0 else F(1) / F(total)
    m, add_fixed = fixed(F(mul) * F(65536)), fixed(F(add) * F(63) * F(65536))
    padded = np.pad(a, k, mode="edge")
    sums = []
    for ch in channels(padded):
        acc = np.zeros(a.shape, dtype=np.int64)
        for j in range(side):
            for i in range(side):
                acc += weights[j, i] * ch[j:j + a.shape[0], i:i + a.shape[1]]
        sums.append(acc)
    r = np.clip((sums[0] * m + add_fixed) >> 16, 0, 31)
    g = np.clip((sums[1] * m + 2 * add_fixed) >> 16, 0, 63)
    b = np.clip((sums[2] * m + add_fixed) >> 16, 0, 31)
    if not threshold:
        return stored(r, g, b)
    darker = (luminance(r, g, b) - offset) < luminance(*channels(a))
    return np.where(darker != invert, 0xFFFF, 0)


MIX_SCALES = [65536, 32768, 65536, 2031585, 131072, 65536, 131072, 4128705, 65536, 32768, 65536, 2031585]


def mix_model(a, matrix):
    k = [fixed(F(v) * F(s)) for v, s in zip(matrix, MIX_SCALES)]
    r, g, b = channels(a)

    def row(c, top):
        return np.clip((c[0] * r + c[1] * g + c[2] * b + c[3]) >> 16, 0, top)

    return stored(row(k[0:4], 31), row(k[4:8], 63), row(k[8:12], 31))


def yuv_to_rgb(y, u, v):
    r = np.clip(y + ((91881 * v) >> 16), 0, 255)
    g = np.clip(y - ((22554 * u + 46802 * v) >> 16), 0, 255)
    b = np.clip(y + ((116130 * u) >> 16), 0, 255)
    return ((r & 0xF8) << 8) | ((g & 0xFC) << 3) | (b >> 3)


def solarize_model(a, threshold):
    t = fixed(F(threshold) * F(256))
    r, g, b = channels(a)
    y = luminance(r, g, b)
    r8, g8, b8 = eight_bit(r, g, b)
    u = (64 * b8 - 21 * r8 - 43 * g8) >> 7
    v = (64 * r8 - 10 * b8 - 54 * g8) >> 7
    out = swap16(yuv_to_rgb(np.clip(2 * t - y, 0, 255), u, v))
    return np.where(y > t, out, a)


def lookup_model(a, fr, fg, fb):
    def table(f, top):
        return np.array([min(max(int(np.rint(top * f(i / top))), 0), top) for i in range(top + 1)])

    r, g, b = channels(a)
    return stored(table(fr, 31)[r], table(fg, 63)[g], table(fb, 31)[b])


def false_color_model(a, colours):
    table = np.array([((c >> 8) & 0xF800) | ((c >> 5) & 0x07E0) | ((c >> 3) & 0x1F) for c in colours])
    return swap16(table[luminance(*channels(a))])


def blend_model(a, b, table):
    t = np.frombuffer(table, dtype=np.uint8).astype(np.int64)
    r1, g1, b1 = channels(a)
    r2, g2, b2 = channels(b)

    def wide(v):
        return 2 * v + (v & 1)

    return stored(np.minimum(t[wide(r1) * 64 + wide(r2)], 63) >> 1, np.minimum(t[g1 * 64 + g2], 63),
                  np.minimum(t[wide(b1) * 64 + wide(b2)], 63) >> 1)


def masked(model_out, original, mask):
    return model_out if mask is None else np.where(mask != 0, original, model_out)


def random_picture(rng):
    return np.array([[rng.getrandbits(16) for _ in range(W)] for _ in range(H)], dtype=np.int64)


def run_filters(tmp_path, calls, rng, setup=""):
    """calls: (python call text using `b` and `m`, has mask); answers original, mask and result per call."""
    body, cases = [PRELUDE, "import bitmapfilter\n", setup], []
    for i, (text, with_mask) in enumerate(calls):
        a = random_picture(rng)
        (tmp_path / f"p{i}.bin").write_bytes(to_file(a, 16))
        mask = None
        if with_mask:
            mask = np.array([[rng.random() < 0.3 for _ in range(W)] for _ in range(H)], dtype=np.int64)
            (tmp_path / f"m{i}.bin").write_bytes(to_file(mask, 1))
        body.append(f"b = load('p{i}.bin', {W}, {H}, 65536)\n"
                    f"m = {f'load({chr(39)}m{i}.bin{chr(39)}, {W}, {H}, 2)' if with_mask else None}\n"
                    f"r = {text}\nprint(r is b)\ndump(b)\n")
        cases.append((a, mask))
    lines = run("".join(body), tmp_path)
    assert len(lines) == 2 * len(calls)
    return [(a, mask, lines[2 * i] == "True", from_hex(lines[2 * i + 1], W, H, 16)) for i, (a, mask) in
            enumerate(cases)]


def check(results, models, calls):
    for (a, mask, same, got), model, call in zip(results, models, calls):
        want = masked(model(a), a, mask)
        assert same, call
        assert (got == want).all(), (call, np.argwhere(got != want)[:4])


def test_morph_is_the_edge_repeating_convolution(tmp_path):
    rng = random.Random(11)
    kernels = [[1] * 9, [-1, -1, -1, -1, 8, -1, -1, -1, -1], [0, -1, 0, -1, 5, -1, 0, -1, 0],
               [rng.randrange(-3, 4) for _ in range(25)], [1], [2] * 49, [1, 2, 1, 2, 4, 2, 1, 2, 1]]
    specs = []
    for kernel in kernels:
        for mul, add, threshold, offset, invert, with_mask in (
                (None, 0, False, 0, False, False), (0.0625, 0.25, False, 0, False, True),
                (None, -0.125, False, 0, False, False), (None, 0, True, 0, False, False),
                (0.5, 0, True, 5, True, True), (None, 0, True, -3, False, False)):
            specs.append((kernel, mul, add, threshold, offset, invert, with_mask))
    calls = [(f"bitmapfilter.morph(b, {k}, mul={mul}, add={add}, threshold={t}, offset={o}, invert={inv}, mask=m)",
              wm) for k, mul, add, t, o, inv, wm in specs]
    models = [lambda a, s=s: morph_model(a, *s[:6]) for s in specs]
    check(run_filters(tmp_path, calls, rng), models, calls)


def test_mix_is_the_fixed_point_channel_matrix(tmp_path):
    rng = random.Random(12)
    records = [("ChannelScale", [1, 1, 1]), ("ChannelScale", [0.5, 1.25, 0]),
               ("ChannelScaleOffset", [0.75, 0.5, 1, 0.25, -0.5, 0.125]),
               ("ChannelMixer", [0.3125, 0.59375, 0.109375] * 3),
               ("ChannelMixer", [0, 1, 0, 0, 0, 1, 1, 0, 0]),
               ("ChannelMixerOffset", [0.5, 0.25, 0, 0.0625, -1, 2, 0.5, 0.25, 0, 0, 1, -0.25])]
    slots = {"ChannelScale": [0, 5, 10], "ChannelScaleOffset": [0, 5, 10, 3, 7, 11],
             "ChannelMixer": [0, 1, 2, 4, 5, 6, 8, 9, 10], "ChannelMixerOffset": list(range(12))}
    calls, models = [], []
    for (name, values), with_mask in ((r, wm) for r in records for wm in (False, True)):
        matrix = [0.0] * 12
        for slot, v in zip(slots[name], values):
            matrix[slot] = v
        calls.append((f"bitmapfilter.mix(b, bitmapfilter.{name}(*{values}), mask=m)", with_mask))
        models.append(lambda a, mx=matrix: mix_model(a, mx))
    check(run_filters(tmp_path, calls, rng), models, calls)


def test_solarize_lookup_and_false_color_follow_their_tables(tmp_path):
    rng = random.Random(13)
    colours = [rng.getrandbits(24) for _ in range(256)]
    functions = {"lambda v: 1 - v": lambda v: 1 - v, "lambda v: v * v": lambda v: v * v,
                 "lambda v: 2 * v": lambda v: 2 * v, "lambda v: -v": lambda v: -v,
                 "lambda v: 1 if v > 0.5 else 0": lambda v: 1 if v > 0.5 else 0}
    calls, models = [], []
    for threshold in (0.5, 0.25, 0.75, 0.0):
        for with_mask in (False, True):
            calls.append((f"bitmapfilter.solarize(b, {threshold}, mask=m)", with_mask))
            models.append(lambda a, t=threshold: solarize_model(a, t))
    names = list(functions)
    for i, name in enumerate(names):
        calls.append((f"bitmapfilter.lookup(b, {name}, mask=m)", i % 2 == 1))
        models.append(lambda a, f=functions[name]: lookup_model(a, f, f, f))
        trio = (name, names[(i + 1) % len(names)], names[(i + 2) % len(names)])
        calls.append((f"bitmapfilter.lookup(b, ({', '.join(trio)}), mask=m)", i % 2 == 0))
        models.append(lambda a, t=trio: lookup_model(a, *(functions[n] for n in t)))
    palette = f"p = displayio.Palette(256)\nfor i, c in enumerate({colours}):\n    p[i] = c\n"
    for with_mask in (False, True):
        calls.append(("bitmapfilter.false_color(b, p, mask=m)", with_mask))
        models.append(lambda a: false_color_model(a, colours))
    check(run_filters(tmp_path, calls, rng, palette), models, calls)


def test_blend_applies_the_two_source_table(tmp_path):
    rng = random.Random(14)
    tables = [bytes(rng.randrange(64) for _ in range(4096)),
              bytes((a * b + 31) // 63 for a in range(64) for b in range(64)),
              bytes(rng.randrange(256) for _ in range(4096))]  # entries beyond 6 bits are cut to their field
    body = [PRELUDE, "import bitmapfilter\n"]
    cases = []
    for i, table in enumerate(tables):
        for with_mask in (False, True):
            a, b = random_picture(rng), random_picture(rng)
            n = len(cases)
            (tmp_path / f"a{n}.bin").write_bytes(to_file(a, 16))
            (tmp_path / f"b{n}.bin").write_bytes(to_file(b, 16))
            (tmp_path / f"t{n}.bin").write_bytes(table)
            mask = np.array([[rng.random() < 0.3 for _ in range(W)] for _ in range(H)],
                            dtype=np.int64) if with_mask else None
            if with_mask:
                (tmp_path / f"m{n}.bin").write_bytes(to_file(mask, 1))
            body.append(f"s1 = load('a{n}.bin', {W}, {H}, 65536)\ns2 = load('b{n}.bin', {W}, {H}, 65536)\n"
                        f"t = open('t{n}.bin', 'rb').read()\n"
                        f"m = {f'load({chr(39)}m{n}.bin{chr(39)}, {W}, {H}, 2)' if with_mask else None}\n"
                        f"d = displayio.Bitmap({W}, {H}, 65536)\n"
                        "print(bitmapfilter.blend(d, s1, s2, t, mask=m) is d)\ndump(d)\n"
                        "bitmapfilter.blend(s2, s1, s2, t, mask=m)\ndump(s2)\n")
            cases.append((a, b, table, mask))
    lines = run("".join(body), tmp_path)
    assert len(lines) == 3 * len(cases)
    for i, (a, b, table, mask) in enumerate(cases):
        want = masked(blend_model(a, b, table), a, mask)
        assert lines[3 * i] == "True"
        assert (from_hex(lines[3 * i + 1], W, H, 16) == want).all(), i
        assert (from_hex(lines[3 * i + 2], W, H, 16) == want).all(), ("into a source", i)


def test_blend_precompute_tabulates_the_function(tmp_path):
    functions = ["lambda a, b: a * b", "lambda a, b: max(a, b)", "lambda a, b: 1 - b", "lambda a, b: 2 * a - b",
                 "lambda a, b: a * a"]
    prog = "import bitmapfilter\n" + "".join(f"print(bytes(bitmapfilter.blend_precompute({f})).hex())\n"
                                             for f in functions)
    lines = run(prog, tmp_path)
    assert len(lines) == len(functions)
    for line, f in zip(lines, functions):
        fn = eval(f)
        want = bytes(0 if r < 0 else 63 if r > 1 else int(np.rint(63 * r))
                     for r in (fn(F(a) / F(63), F(b) / F(63)) for a in range(64) for b in range(64)))
        assert bytes.fromhex(line) == want, f
