# bitmapfilter from Python: the weight records, the filters' worked edge
# cases as tables, each check with its text and in its order, and refused
# or failing calls leaving the bitmap untouched.
import bitmapfilter
import displayio
from _attempt import attempt

print(sorted(k for k in dir(bitmapfilter) if not k.startswith("__")))

# The records are tuples with named fields, built like named tuples.
for rec in (bitmapfilter.ChannelScale(1, 2, 3), bitmapfilter.ChannelScale(b=3, r=1, g=2),
            bitmapfilter.ChannelScaleOffset(1, 1, 1, 0, 0, 0), bitmapfilter.ChannelMixer(*range(9)),
            bitmapfilter.ChannelMixerOffset(*range(12))):
    print(rec, tuple(rec), len(rec), rec[0], type(rec).__name__)
print(bitmapfilter.ChannelScale(1, 2, 3) == (1, 2, 3), bitmapfilter.ChannelScale(1, 2, 3).g)
attempt(lambda: bitmapfilter.ChannelScale(1, 2))
attempt(lambda: bitmapfilter.ChannelScale(1, 2, q=3))
attempt(lambda: bitmapfilter.ChannelScale(1, 2, r=3))


def swapped(rgb565):
    return ((rgb565 & 0xFF) << 8) | (rgb565 >> 8)


def picture(w=4, h=3):
    b = displayio.Bitmap(w, h, 65536)
    colours = (0x0000, 0xFFFF, 0xF800, 0x07E0, 0x001F, 0x8410, 0x4208, 0xFFE0, 0x07FF, 0xF81F, 0x1234, 0xABCD)
    for i in range(w * h):
        b[i] = swapped(colours[i % len(colours)])
    return b


def values(b):
    return [hex(swapped(b[i])) for i in range(b.width * b.height)]


# Filters that must leave every pixel as it was.
identities = (
    ("morph one weight", lambda b: bitmapfilter.morph(b, [1])),
    ("morph centre of nine", lambda b: bitmapfilter.morph(b, [0, 0, 0, 0, 1, 0, 0, 0, 0])),
    ("morph centre of 25", lambda b: bitmapfilter.morph(b, [0] * 12 + [1] + [0] * 12)),
    ("mix ChannelScale", lambda b: bitmapfilter.mix(b, bitmapfilter.ChannelScale(1, 1, 1))),
    ("mix ChannelScaleOffset", lambda b: bitmapfilter.mix(b, bitmapfilter.ChannelScaleOffset(1, 1, 1, 0, 0, 0))),
    ("mix ChannelMixer", lambda b: bitmapfilter.mix(b, bitmapfilter.ChannelMixer(1, 0, 0, 0, 1, 0, 0, 0, 1))),
    ("lookup identity", lambda b: bitmapfilter.lookup(b, lambda v: v)),
    ("lookup three", lambda b: bitmapfilter.lookup(b, (lambda v: v, lambda v: v, lambda v: v))),
    ("solarize above all", lambda b: bitmapfilter.solarize(b, 1.0)),
)
for name, f in identities:
    b = picture()
    before = values(b)
    r = f(b)
    print(name, r is b, values(b) == before)

# Worked results.
for name, f in (
        ("morph 3x3 average", lambda b: bitmapfilter.morph(b, [1] * 9)),
        ("morph edge kernel", lambda b: bitmapfilter.morph(b, [-1, -1, -1, -1, 8, -1, -1, -1, -1])),
        ("morph mul add", lambda b: bitmapfilter.morph(b, [1] * 9, mul=0.05, add=0.25)),
        ("morph threshold", lambda b: bitmapfilter.morph(b, [1] * 9, threshold=True)),
        ("morph threshold invert", lambda b: bitmapfilter.morph(b, [1] * 9, threshold=True, invert=True, offset=3)),
        ("mix grey", lambda b: bitmapfilter.mix(b, bitmapfilter.ChannelMixer(.3, .59, .11, .3, .59, .11, .3, .59,
                                                                              .11))),
        ("mix offset", lambda b: bitmapfilter.mix(b, bitmapfilter.ChannelScaleOffset(0.5, 0.5, 0.5, 0.5, 0.25, 0))),
        ("mix mixer offset", lambda b: bitmapfilter.mix(b, bitmapfilter.ChannelMixerOffset(0, 1, 0, 0, 0, 0, 1, 0, 1,
                                                                                          0, 0, 0.1))),
        ("solarize", lambda b: bitmapfilter.solarize(b)),
        ("solarize low", lambda b: bitmapfilter.solarize(b, 0.1)),
        ("lookup invert", lambda b: bitmapfilter.lookup(b, lambda v: 1 - v)),
        ("lookup out of range", lambda b: bitmapfilter.lookup(b, (lambda v: v * 2, lambda v: -v, lambda v: 0.5))),
):
    b = picture()
    f(b)
    print(name, values(b))

# false_color: each pixel becomes the palette entry at its luminance.
pal = displayio.Palette(256)
for i in range(256):
    pal[i] = (i << 16) | ((255 - i) << 8) | (i // 2)
b = picture()
bitmapfilter.false_color(b, pal)
print("false_color", values(b))

# blend_precompute: clamping below 0 and above 1, the default table, reuse.
for f in (lambda a, b: 1.5, lambda a, b: -1, lambda a, b: a, lambda a, b: (a + b) / 2, lambda a, b: a * b):
    t = bitmapfilter.blend_precompute(f)
    print("precompute", type(t).__name__, len(t), t[0], t[63], t[64 * 63], t[64 * 63 + 63], t[64 * 31 + 17])
mine = bytearray(4096)
print(bitmapfilter.blend_precompute(lambda a, b: b, mine) is mine, mine[5], mine[64 + 5])
mv = memoryview(bytearray(4096))
print(bitmapfilter.blend_precompute(lambda a, b: 0.5, mv) is mv, mv[100])

# blend: callable, precomputed table and a destination that is a source.
for lookup in (lambda a, b: a, lambda a, b: b, lambda a, b: (a + b) / 2,
               bitmapfilter.blend_precompute(lambda a, b: max(a, b))):
    s1, s2 = picture(), picture()
    bitmapfilter.mix(s2, bitmapfilter.ChannelScale(0.5, 0.25, 1))
    d = displayio.Bitmap(4, 3, 65536)
    r = bitmapfilter.blend(d, s1, s2, lookup)
    print("blend", r is d, values(d))
s1 = picture()
bitmapfilter.blend(s1, s1, picture(), lambda a, b: 1 - a)
print("blend into source", values(s1))

# A mask value at (0, 0) keeps that pixel in every filter.
mask = displayio.Bitmap(4, 3, 2)
mask[0, 0] = 1
mask[3, 2] = 1
for name, f in (("morph", lambda b: bitmapfilter.morph(b, [1] * 9, mask=mask)),
                ("mix", lambda b: bitmapfilter.mix(b, bitmapfilter.ChannelScale(0, 0, 0), mask=mask)),
                ("solarize", lambda b: bitmapfilter.solarize(b, 0.0, mask=mask)),
                ("false_color", lambda b: bitmapfilter.false_color(b, pal, mask=mask)),
                ("lookup", lambda b: bitmapfilter.lookup(b, lambda v: 0, mask=mask)),
                ("blend", lambda b: bitmapfilter.blend(b, b, displayio.Bitmap(4, 3, 65536), lambda a, c: c,
                                                       mask=mask))):
    b = picture()
    before = values(b)
    f(b)
    after = values(b)
    print("mask", name, after[0] == before[0], after[11] == before[11], sum(a != c for a, c in zip(after, before)))

# Checks, in order.
b16 = picture()
b8 = displayio.Bitmap(4, 3, 256)
attempt(lambda: bitmapfilter.morph(b16, [1] * 8))
attempt(lambda: bitmapfilter.morph(b16, [1] * 4))
attempt(lambda: bitmapfilter.morph(b16, []))
attempt(lambda: bitmapfilter.morph(b16, 5))
attempt(lambda: bitmapfilter.morph(b16, [1] * 9, mask=5))
attempt(lambda: bitmapfilter.morph(b8, [1] * 9))
attempt(lambda: bitmapfilter.morph(b8, [1] * 8))
attempt(lambda: bitmapfilter.morph(displayio.Palette(2), [1]))
attempt(lambda: bitmapfilter.morph(b16, [1, 2, "x", 4, 5, 6, 7, 8, 9]))
attempt(lambda: bitmapfilter.mix(b16, (1, 1, 1)))
attempt(lambda: bitmapfilter.mix(b8, bitmapfilter.ChannelScale(1, 1, 1)))
attempt(lambda: bitmapfilter.mix(b8, 5))
attempt(lambda: bitmapfilter.mix(b16, bitmapfilter.ChannelScale(1, "a", 1)))
attempt(lambda: bitmapfilter.solarize(b8))
attempt(lambda: bitmapfilter.false_color(b16, displayio.Palette(255)))
attempt(lambda: bitmapfilter.false_color(b16, [0] * 256))
attempt(lambda: bitmapfilter.false_color(b8, pal))
attempt(lambda: bitmapfilter.lookup(b16, (abs, abs)))
attempt(lambda: bitmapfilter.lookup(b16, [abs, abs, abs]))
attempt(lambda: bitmapfilter.lookup(b8, abs))
attempt(lambda: bitmapfilter.lookup(b16, lambda v: 1 / 0))
attempt(lambda: bitmapfilter.blend_precompute(lambda a, b: a, bytearray(4095)))
attempt(lambda: bitmapfilter.blend_precompute(lambda a, b: a, b"x" * 4096))
attempt(lambda: bitmapfilter.blend_precompute(lambda a, b: "a"))
attempt(lambda: bitmapfilter.blend(b16, b16, b16, bytearray(10)))
attempt(lambda: bitmapfilter.blend(b16, b16, b16, 5))
attempt(lambda: bitmapfilter.blend(b16, b16, displayio.Bitmap(4, 2, 65536), bytes(4096)))
attempt(lambda: bitmapfilter.blend(b8, b8, b8, bytes(4096)))
attempt(lambda: bitmapfilter.blend(b16, b16, b8, bytes(4096)))
attempt(lambda: bitmapfilter.blend(b16, b16, b16, lambda a, b: None))
print("untouched", values(b16) == values(picture()))

# Extreme parameters saturate instead of overflowing the fixed point.
for name, f in (("morph huge", lambda b: bitmapfilter.morph(b, [1073741823] * 9, mul=1e9, add=1e30)),
                ("morph tiny", lambda b: bitmapfilter.morph(b, [-1073741823] * 9, mul=1e9, add=-1e30)),
                ("morph offset", lambda b: bitmapfilter.morph(b, [1] * 9, threshold=True, offset=-1073741823)),
                ("morph offset high", lambda b: bitmapfilter.morph(b, [1] * 9, threshold=True, offset=1073741823)),
                ("morph nan", lambda b: bitmapfilter.morph(b, [1] * 9, mul=float("nan"), add=float("inf"))),
                ("mix huge", lambda b: bitmapfilter.mix(b, bitmapfilter.ChannelMixerOffset(*[1e30, -1e30] * 6))),
                ("solarize huge", lambda b: bitmapfilter.solarize(b, -1e30)),
                ("lookup huge", lambda b: bitmapfilter.lookup(b, (lambda v: 1e30, lambda v: -1e30,
                                                                  lambda v: float("nan"))))):
    b = picture()
    f(b)
    print(name, values(b))
print("precompute nan", bitmapfilter.blend_precompute(lambda a, b: float("nan"))[7])
