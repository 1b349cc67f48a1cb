"""Writes the colour-conversion case tables; numpy (uint32 wrap-around and
float32) is the oracle for the noise, and its bit operations for the packed
colour formats."""
import random

import numpy as np

rng = random.Random(20261227)
out = []
U32 = np.uint32


def noise_1(n):
    with np.errstate(over="ignore"):
        n = U32(n)
        n = n ^ (n >> U32(13))
        m = (n * (n * n * U32(60493) + U32(19990303)) + U32(1376312589)) & U32(0x7FFFFFFF)
    return int(np.float32(m) / np.float32(2 ** 31) * np.float32(255))


def noise_2(x, y):
    return noise_1((x + y * 65535) & 0xFFFFFFFF)


def rgb565(c):
    r, g, b = (c >> 16) & 0xFF, (c >> 8) & 0xFF, c & 0xFF
    return int((np.uint16(r & 0xF8) << np.uint16(8)) | (np.uint16(g & 0xFC) << np.uint16(3)) | np.uint16(b >> 3))


def swap16(v):
    return ((v & 0xFF) << 8) | (v >> 8)


# Inputs whose squares and products overflow 32 bits, and the edges of the shift.
noise_in = [0, 1, 2, 13, 8191, 8192, 65535, 65536, 123456789, 0x7FFFFFFF, 0x80000000, 0xFFFFFFFF]
noise_in += [rng.getrandbits(32) for _ in range(20)]
out.append("const noise_case_t noise_cases[] = {")
out += ["    {%du, %du}," % (n, noise_1(n)) for n in noise_in]
out.append("};")

pairs = [(0, 0), (33, 0), (0, 33), (1, 1), (65535, 65535), (1000, 70000), (32767, 32767)]
pairs += [(rng.randrange(65536), rng.randrange(65536)) for _ in range(10)]
out.append("const noise2_case_t noise2_cases[] = {")
out += ["    {%du, %du, %du}," % (x, y, noise_2(x, y)) for x, y in pairs]
out.append("};")

colors = [0, 0xFFFFFF, 0xFF0000, 0x00FF00, 0x0000FF, 0x070307, 0xF8FCF8, 0x808080]
colors += [rng.getrandbits(24) for _ in range(60)]
out.append("const rgb565_case_t rgb565_cases[] = {")
out += ["    {0x%06xu, 0x%04xu, 0x%04xu}," % (c, rgb565(c), swap16(rgb565(c))) for c in colors]
out.append("};")


# 16-bit inputs decoded by each input colour space (numpy's view of the fields).
def decode(space, v):
    if space.endswith("_SWAPPED"):
        v = swap16(v)
    bits = np.uint32(v)
    if "565" in space:
        hi, g, lo = (bits >> 11) & 0x1F, (bits >> 5) & 0x3F, bits & 0x1F
        hi, g, lo = hi << 3, g << 2, lo << 3
    else:
        hi, g, lo = (bits >> 10) & 0x1F, (bits >> 5) & 0x1F, bits & 0x1F
        hi, g, lo = [(f << 3) | (f >> 2) for f in (hi, g, lo)]
    r, b = (lo, hi) if space.startswith("BGR") else (hi, lo)
    return int((r << 16) | (g << 8) | b)


spaces = ["RGB565", "RGB555", "RGB565_SWAPPED", "RGB555_SWAPPED", "BGR565", "BGR555", "BGR565_SWAPPED",
          "BGR555_SWAPPED"]
values = [0x0000, 0xFFFF, 0xF800, 0x07E0, 0x001F, 0x7C00, 0x1234] + [rng.getrandbits(16) for _ in range(12)]
out.append("const decode_case_t decode_cases[] = {")
out += ["    {DISPLAYIO_COLORSPACE_%s, 0x%04xu, 0x%06xu}," % (s, v, decode(s, v)) for s in spaces for v in values]
out.append("};")


def luma(c):
    r, g, b = (c >> 16) & 0xFF, (c >> 8) & 0xFF, c & 0xFF
    return int(np.dot(np.array([r, g, b], dtype=np.int64), np.array([19, 182, 54])) // 255)


out.append("const grey_case_t grey_cases[] = {")
out += ["    {0x%06xu, %d, %du}," % (c, d, luma(c) >> (8 - d)) for c in colors[:24] for d in (1, 2, 4, 8)]
out.append("};")


# Dithered RGB565 at source positions: the noise raises red and blue by at most 7, green by 3.
def dithered_565(c, x, y):
    r, g, b = (c >> 16) & 0xFF, (c >> 8) & 0xFF, c & 0xFF
    r = min(255, r + (noise_2(x, y) & 7))
    g = min(255, g + (noise_2(x + 33, y) & 3))
    b = min(255, b + (noise_2(x, y + 33) & 7))
    return rgb565((r << 16) | (g << 8) | b)


out.append("const dither_case_t dither_cases[] = {")
for c in [0x7F7F7F, 0xFAFDFA, 0x010101, 0xFFFFFF] + colors[8:16]:
    for x, y in [(0, 0), (1, 0), (0, 1), (5, 9), (300, 200)]:
        out.append("    {0x%06xu, %d, %d, 0x%04xu}," % (c, x, y, dithered_565(c, x, y)))
out.append("};")

print("\n".join(out))
