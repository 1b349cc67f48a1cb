"""displayio against numpy: every input colour space converted to RGB565 by
ColorConverter, and bitmap rows packed at every depth, computed independently
with numpy's bit operations and packbits."""
import random

import numpy as np

from libcheck import run

SPACES = ["RGB888", "RGB565", "RGB555", "RGB565_SWAPPED", "RGB555_SWAPPED", "BGR565", "BGR555", "BGR565_SWAPPED",
          "BGR555_SWAPPED", "L8", "L1"]


def to_rgb888(space, v):
    """The input value as 8-bit r, g, b (numpy arrays)."""
    v = np.asarray(v, dtype=np.uint32)
    if space == "RGB888":
        return (v >> 16) & 0xFF, (v >> 8) & 0xFF, v & 0xFF
    if space == "L8":
        return v & 0xFF, v & 0xFF, v & 0xFF
    if space == "L1":
        on = np.where(v & 1, 0xFF, 0).astype(np.uint32)
        return on, on, on
    if space.endswith("SWAPPED"):
        v = ((v & 0xFF) << 8) | ((v >> 8) & 0xFF)
    if "565" in space:
        hi, g, lo = ((v >> 11) & 0x1F) << 3, ((v >> 5) & 0x3F) << 2, (v & 0x1F) << 3
    else:
        f = [(v >> 10) & 0x1F, (v >> 5) & 0x1F, v & 0x1F]
        hi, g, lo = [(x << 3) | (x >> 2) for x in f]
    return (lo, g, hi) if space.startswith("BGR") else (hi, g, lo)


def rgb565(r, g, b):
    return ((r >> 3) << 11) | ((g >> 2) << 5) | (b >> 3)


def test_color_converter_agrees_with_numpy(tmp_path):
    rng = random.Random(17)
    cases = []
    for space in SPACES:
        bits = 24 if space == "RGB888" else 16
        cases.append((space, [0, (1 << bits) - 1] + [rng.getrandbits(bits) for _ in range(40)]))
    prog = f"""
import displayio
for space, values in {cases!r}:
    c = displayio.ColorConverter(input_colorspace=getattr(displayio.Colorspace, space))
    print(space, [c.convert(v) for v in values])
"""
    lines = run(prog, tmp_path)
    want = []
    for space, values in cases:
        r, g, b = to_rgb888(space, values)
        want.append(f"{space} {[int(x) for x in rgb565(r, g, b)]}")
    assert lines == want


def packed_rows(values, bits):
    """Rows of whole 32-bit words, the first value of each byte in its top bits."""
    rows = []
    for row in values:
        if bits < 8:
            bitplanes = np.unpackbits(np.array(row, dtype=np.uint8)[:, None], axis=1)[:, 8 - bits:]
            packed = np.packbits(bitplanes.reshape(-1))
        else:
            packed = np.array(row, dtype=f"<u{bits // 8}").view(np.uint8)
        stride_bytes = (len(row) * bits + 31) // 32 * 4
        rows.append(np.pad(packed, (0, stride_bytes - len(packed))).tobytes())
    return b"".join(rows).hex()


def test_bitmap_rows_agree_with_numpy(tmp_path):
    rng = random.Random(18)
    cases = []
    for value_count, bits in ((2, 1), (4, 2), (16, 4), (256, 8), (65536, 16)):
        for width in (1, 7, 31, 33, 70):
            rows = [[rng.randrange(value_count) for _ in range(width)] for _ in range(3)]
            cases.append((value_count, bits, rows))
    prog = f"""
import displayio
for value_count, bits, rows in {cases!r}:
    b = displayio.Bitmap(len(rows[0]), len(rows), value_count)
    for y, row in enumerate(rows):
        for x, v in enumerate(row):
            b[x, y] = v
    print(b.bits_per_value, bytes(memoryview(b)).hex())
"""
    lines = run(prog, tmp_path)
    assert lines == [f"{bits} {packed_rows(rows, bits)}" for _, bits, rows in cases]
