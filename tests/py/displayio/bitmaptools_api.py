# bitmaptools from Python: the worked results as tables of cases, every
# check with its text and in its order (the first failing check speaks),
# and refused arguments leaving the bitmap untouched.
import array
import io

import bitmaptools
import displayio
from _attempt import attempt

print(sorted(k for k in dir(bitmaptools) if not k.startswith("__")))
print(bitmaptools.BlendMode.Normal, bitmaptools.BlendMode.Screen)
print(bitmaptools.DitherAlgorithm.Atkinson, bitmaptools.DitherAlgorithm.FloydStenberg)


def pixels(b):
    return [[b[x, y] for x in range(b.width)] for y in range(b.height)]


def lit(b):
    return [(x, y) for y in range(b.height) for x in range(b.width) if b[x, y]]


# draw_line: end points included, Bresenham steps, clipping to the bitmap.
for line in ((0, 0, 3, 1), (3, 1, 0, 0), (0, 0, 0, 3), (2, 3, 2, 0), (0, 2, 4, 2), (1, 0, 2, 4),
             (-2, -2, 2, 2), (0, 0, 5, 3), (4, 0, 0, 4), (-5, 1, 10, 1), (2, -10, 2, 10)):
    b = displayio.Bitmap(5, 5, 2)
    bitmaptools.draw_line(b, *line, 1)
    print("line", line, lit(b))

# draw_circle: the midpoint circle's eight points per step.
for circle in ((3, 3, 0), (3, 3, 1), (3, 3, 2), (4, 4, 3), (0, 0, 2), (7, 7, 3)):
    b = displayio.Bitmap(8, 8, 2)
    bitmaptools.draw_circle(b, *circle, 1)
    print("circle", circle, lit(b))

# draw_polygon: open and closed, element sizes 1, 2 and 4.
for code in "bhi":
    b = displayio.Bitmap(6, 6, 2)
    bitmaptools.draw_polygon(b, array.array(code, [0, 4, 4]), array.array(code, [0, 0, 4]), 1)
    print("polygon", code, lit(b))
b = displayio.Bitmap(6, 6, 2)
bitmaptools.draw_polygon(b, array.array("b", [0, 4, 4]), array.array("b", [0, 0, 4]), 1, False)
print("open polygon", lit(b))
b = displayio.Bitmap(6, 6, 2)
bitmaptools.draw_polygon(b, array.array("b", [-3, 2]), array.array("b", [-3, 2]), 1)
print("polygon off the edge", lit(b))
b = displayio.Bitmap(6, 6, 2)
bitmaptools.draw_polygon(b, array.array("b"), array.array("b"), 1)
print("no points", lit(b))

# dither: the worked row, both kernels, 1- and 16-bit outputs.
for algorithm in (bitmaptools.DitherAlgorithm.FloydStenberg, bitmaptools.DitherAlgorithm.Atkinson):
    for level in (0, 64, 128, 200, 255):
        src = displayio.Bitmap(8, 3, 256)
        src.fill(level)
        for bits in (2, 65536):
            dest = displayio.Bitmap(8, 3, bits)
            bitmaptools.dither(dest, src, displayio.Colorspace.L8, algorithm)
            print("dither", algorithm, level, bits, pixels(dest))
src = displayio.Bitmap(4, 1, 256)
src.fill(128)
dest = displayio.Bitmap(4, 1, 2)
bitmaptools.dither(dest, src, displayio.Colorspace.L8, bitmaptools.DitherAlgorithm.FloydStenberg)
print("worked dither", pixels(dest))
# 16-bit sources: white in every RGB565 form lights every pixel.
for cs, white in ((displayio.Colorspace.RGB565, 0xFFFF), (displayio.Colorspace.BGR565_SWAPPED, 0xFFFF),
                  (displayio.Colorspace.RGB565, 0x001F), (displayio.Colorspace.BGR565, 0x001F),
                  (displayio.Colorspace.RGB565_SWAPPED, 0x1F00), (displayio.Colorspace.BGR565_SWAPPED, 0x1F00)):
    src = displayio.Bitmap(4, 2, 65536)
    src.fill(white)
    dest = displayio.Bitmap(4, 2, 2)
    bitmaptools.dither(dest, src, cs, bitmaptools.DitherAlgorithm.FloydStenberg)
    print("dither565", cs, hex(white), pixels(dest))

# alphablend: the worked case and its neighbours.
def blend_l8(v1, v2, f1=None, f2=None, **kw):
    s1 = displayio.Bitmap(1, 1, 256)
    s2 = displayio.Bitmap(1, 1, 256)
    d = displayio.Bitmap(1, 1, 256)
    s1[0], s2[0], d[0] = v1, v2, 7
    bitmaptools.alphablend(d, s1, s2, displayio.Colorspace.L8, f1, f2, **kw)
    return d[0]


for case in ((100, 200, 0.5, 0.5), (100, 200, None, None), (100, 200, 0.25, None), (0, 255, 1.0, 1.0),
             (255, 255, 0.0, 0.0), (100, 200, 0.5, 0.5, "screen"), (100, 200, 1.0, 1.0, "screen"),
             (100, 200, 0.5, 0.5, "skip1"), (100, 200, 0.5, 0.5, "skip2"), (100, 200, 0.5, 0.5, "skipboth"),
             (100, 200, 3.0, 2.0), (100, 200, -1.0, 0.5), (100, 200, 1e30, 1e30)):
    v1, v2, f1, f2 = case[:4]
    kw = {}
    mode = case[4] if len(case) > 4 else None
    if mode == "screen":
        kw["blendmode"] = bitmaptools.BlendMode.Screen
    if mode in ("skip1", "skipboth"):
        kw["skip_source1_index"] = v1
    if mode in ("skip2", "skipboth"):
        kw["skip_source2_index"] = v2
    print("alphablend", case, blend_l8(v1, v2, f1, f2, **kw))


def blend_565(p1, p2, cs, f1=0.5, f2=0.5, mask=None, **kw):
    s1 = displayio.Bitmap(1, 1, 65536)
    s2 = displayio.Bitmap(1, 1, 65536)
    d = displayio.Bitmap(1, 1, 65536)
    s1[0], s2[0], d[0] = p1, p2, 0x1234
    m = None
    if mask is not None:
        m = displayio.Bitmap(1, 1, 256)
        m[0] = mask
    bitmaptools.alphablend(d, s1, s2, cs, f1, f2, mask=m, **kw)
    return hex(d[0])


for case in ((0xF800, 0x001F, displayio.Colorspace.RGB565), (0xFFFF, 0x0000, displayio.Colorspace.RGB565),
             (0x00F8, 0x1F00, displayio.Colorspace.RGB565_SWAPPED), (0x07E0, 0xF81F, displayio.Colorspace.BGR565),
             (0xF800, 0x001F, displayio.Colorspace.RGB565, 0.0, 0.0), (0xF800, 0x07E0, displayio.Colorspace.RGB565, 1.0, 0.0)):
    print("alphablend565", [hex(v) if isinstance(v, int) else v for v in case], blend_565(*case))
for m in (0, 1, 128, 255):
    print("alphablend mask", m, blend_565(0xF800, 0x001F, displayio.Colorspace.RGB565, mask=m))
print("alphablend one source", blend_565(0xFFFF, 0x1234, displayio.Colorspace.RGB565, 0.5, 0.5,
                                         skip_source2_index=0x1234))
print("alphablend one swapped", blend_565(0xFFFF, 0x1234, displayio.Colorspace.RGB565_SWAPPED, 0.5, 0.5,
                                          skip_source2_index=0x3412))

# boundary_fill: the replaced value defaults to the start pixel; equal values change nothing.
b = displayio.Bitmap(6, 4, 4)
for y in range(4):
    b[3, y] = 2
bitmaptools.boundary_fill(b, 0, 0, 1)
print("boundary", pixels(b))
bitmaptools.boundary_fill(b, 5, 3, 3, 0)
print("boundary replaced", pixels(b))
bitmaptools.boundary_fill(b, 0, 0, 1, 1)
print("boundary same", pixels(b))
bitmaptools.boundary_fill(b, 0, 0, 3, 2)
print("boundary start not replaced", pixels(b))

# replace_color and fill_region.
b = displayio.Bitmap(4, 3, 16)
bitmaptools.fill_region(b, 1, 0, 3, 2, 5)
print("fill", pixels(b))
bitmaptools.fill_region(b, 0, 2, 4, 3, 15)
bitmaptools.replace_color(b, 5, 9)
print("replace", pixels(b))
bitmaptools.fill_region(b, 2, 2, 2, 3, 1)
print("empty fill", pixels(b))

# blit: clipped rectangles, skip indexes, self-copies in every direction.
def ramp(w, h, count=256):
    b = displayio.Bitmap(w, h, count)
    for i in range(w * h):
        b[i] = (i + 1) % count
    return b


for args, kw in (((1, 1), {}), ((0, 0, 1, 1, 3, 2), {}), ((3, 3), {}), ((4, 4), {}),
                 ((0, 0), {"skip_source_index": 3}), ((0, 0), {"skip_dest_index": 0})):
    dest = displayio.Bitmap(4, 4, 256)
    dest[0, 0] = 9
    bitmaptools.blit(dest, ramp(3, 3), *args, **kw)
    print("blit", args, kw, pixels(dest))
for depth in (16, 256, 65536):
    for shift in ((0, 1), (1, 0), (0, -1), (-1, 0)):
        b = ramp(4, 4, depth)
        x1, y1 = max(-shift[0], 0), max(-shift[1], 0)
        bitmaptools.blit(b, b, max(shift[0], 0), max(shift[1], 0), x1, y1, x1 + 3, y1 + 3)
        print("self blit", depth, shift, pixels(b))
small = displayio.Bitmap(3, 3, 2)
small.fill(1)
deep = ramp(3, 3, 16)
bitmaptools.blit(deep, small, 0, 0)
print("blit shallower", pixels(deep))

# rotozoom: angle 0 and scale 1 centres the source; a negative scale is scale 1.
for kw in ({}, {"scale": -2.0}, {"scale": 2.0}, {"angle": 3.14159265 / 2}, {"ox": 0, "oy": 0, "px": 0, "py": 0},
           {"skip_index": 5}, {"dest_clip0": (2, 2), "dest_clip1": [4, 4]}, {"source_clip0": (1, 1)},
           {"dest_clip0": (5, 5), "dest_clip1": (1, 1)}, {"scale": 0.0}):
    dest = displayio.Bitmap(5, 5, 256)
    bitmaptools.rotozoom(dest, ramp(3, 3), **kw)
    print("rotozoom", kw, pixels(dest))

# arrayblit: element sizes, masking to the depth, the skip index.
for data in (bytearray([1, 2, 3, 4]), array.array("H", [1, 0x102, 3, 4]), array.array("I", [5, 0x10006, 7, 8])):
    b = displayio.Bitmap(3, 3, 256)
    bitmaptools.arrayblit(b, data, 1, 1)
    print("arrayblit", type(data).__name__, pixels(b))
b = displayio.Bitmap(3, 3, 16)
bitmaptools.arrayblit(b, bytearray([0x11, 2, 0x13, 4, 5, 6]), 0, 0, 3, 2, skip_index=2)
print("arrayblit masked", pixels(b))

# readinto: pixel order within bytes, byte swapping, row order.
def read(data, w, h, count, bits, **kw):
    b = displayio.Bitmap(w, h, count)
    bitmaptools.readinto(b, io.BytesIO(bytes(data)), bits, **kw)
    return pixels(b)


print("readinto 1", read([0b00000101], 8, 1, 2, 1))
print("readinto 1 reversed", read([0b00000101], 8, 1, 2, 1, reverse_pixels_in_element=True))
print("readinto 2", read([0b11100100], 4, 1, 4, 2), read([0b11100100], 4, 1, 4, 2, reverse_pixels_in_element=True))
print("readinto 4", read([0x21, 0x43], 4, 1, 16, 4), read([0x21, 0x43], 4, 1, 16, 4, reverse_pixels_in_element=True))
print("readinto 16", read([1, 2, 3, 4], 2, 1, 65536, 16), read([1, 2, 3, 4], 2, 1, 65536, 16, element_size=2,
                                                                 swap_bytes_in_element=True))
print("readinto 24", read([1, 2, 3, 4, 5, 6], 2, 1, 65536, 24))
print("readinto 32", read([1, 2, 3, 4], 1, 1, 65536, 32), read([1, 2, 3, 4], 1, 1, 65536, 32, element_size=4,
                                                                 swap_bytes_in_element=True))
print("readinto rows", read([1, 2, 3, 4], 2, 2, 256, 8), read([1, 2, 3, 4], 2, 2, 256, 8, reverse_rows=True))
print("readinto padded", read([1, 0, 0, 0, 2, 0, 0, 0], 1, 2, 256, 8, element_size=4))

# Every check, in order, and what a refused call leaves.
b8 = displayio.Bitmap(4, 4, 256)
b16 = displayio.Bitmap(4, 4, 65536)
b1 = displayio.Bitmap(4, 4, 2)
b8.fill(3)
pal = displayio.Palette(2)
attempt(lambda: bitmaptools.draw_line(pal, 0, 0, 1, 1, 1))
attempt(lambda: bitmaptools.draw_line(b1, 0, 0, 1, 1, 2))
attempt(lambda: bitmaptools.draw_line(b1, 0, 0, 1, 1, -1))
attempt(lambda: bitmaptools.draw_circle(b8, 5, 0, 1, 1))
attempt(lambda: bitmaptools.draw_circle(b8, 0, -1, 1, 1))
attempt(lambda: bitmaptools.draw_circle(b8, 0, 0, -1, 1))
attempt(lambda: bitmaptools.draw_circle(b8, 0, 0, 40000, 1))
attempt(lambda: bitmaptools.draw_circle(b8, 9, 9, -1, 256))
attempt(lambda: bitmaptools.fill_region(b8, -1, 0, 2, 2, 1))
attempt(lambda: bitmaptools.fill_region(b8, 0, 0, 5, 2, 1))
attempt(lambda: bitmaptools.fill_region(b8, 2, 0, 1, 2, 1))
attempt(lambda: bitmaptools.fill_region(b8, 0, 3, 2, 2, 1))
attempt(lambda: bitmaptools.fill_region(b8, 0, 0, 2, 2, 256))
attempt(lambda: bitmaptools.boundary_fill(b8, 0, 0, 256))
attempt(lambda: bitmaptools.boundary_fill(b8, 0, 0, 1, 300))
attempt(lambda: bitmaptools.boundary_fill(b8, 4, 0, 1))
attempt(lambda: bitmaptools.boundary_fill(b8, 0, -1, 1))
attempt(lambda: bitmaptools.replace_color(b8, 256, 1))
attempt(lambda: bitmaptools.replace_color(b8, 1, -1))
attempt(lambda: bitmaptools.blit(b1, b8, 0, 0))
attempt(lambda: bitmaptools.blit(b8, b1, 5, 0))
attempt(lambda: bitmaptools.blit(b8, b1, 0, -1))
attempt(lambda: bitmaptools.blit(b8, b1, 0, 0, 0, 0, 5, 1))
attempt(lambda: bitmaptools.blit(b8, b1, 0, 0, 2, 0, 1, 1))
attempt(lambda: bitmaptools.rotozoom(b1, b8))
attempt(lambda: bitmaptools.rotozoom(b8, b1, dest_clip0=5))
attempt(lambda: bitmaptools.rotozoom(b8, b1, dest_clip0=(1, 2, 3)))
attempt(lambda: bitmaptools.rotozoom(b8, b1, source_clip1="ab"))
attempt(lambda: bitmaptools.rotozoom(b8, "b1"))
attempt(lambda: bitmaptools.arrayblit(b8, 5))
attempt(lambda: bitmaptools.arrayblit(b8, bytearray(15)))
attempt(lambda: bitmaptools.arrayblit(b8, array.array("H", [1] * 15)))
attempt(lambda: bitmaptools.arrayblit(b8, bytearray(3), 1, 1, 3, 3))
attempt(lambda: bitmaptools.arrayblit(b8, bytearray(4), 1, 1, 3, 3, skip_index=0))
attempt(lambda: bitmaptools.draw_polygon(b8, array.array("b", [1, 2]), array.array("h", [1, 2]), 1))
attempt(lambda: bitmaptools.draw_polygon(b8, array.array("b", [1, 2]), array.array("b", [1]), 1))
attempt(lambda: bitmaptools.draw_polygon(b8, array.array("b", [1, 2]), array.array("b", [1, 2]), 256))
attempt(lambda: bitmaptools.draw_polygon(b8, 1, 2, 1))
attempt(lambda: bitmaptools.readinto(b8, io.BytesIO(b""), 8, element_size=3))
attempt(lambda: bitmaptools.readinto(b8, io.BytesIO(b""), 24, element_size=2))
attempt(lambda: bitmaptools.readinto(b8, io.BytesIO(b""), 12))
attempt(lambda: bitmaptools.readinto(b8, io.BytesIO(b""), 3, element_size=7))
attempt(lambda: bitmaptools.readinto(b8, 5, 8))
attempt(lambda: bitmaptools.readinto(b8, io.BytesIO(bytes(range(15))), 8))
print("after short read", pixels(b8))
attempt(lambda: bitmaptools.dither(b1, displayio.Bitmap(4, 3, 256), displayio.Colorspace.L8))
attempt(lambda: bitmaptools.dither(b8, b8, displayio.Colorspace.L8))
attempt(lambda: bitmaptools.dither(b1, b8, displayio.Colorspace.RGB565))
attempt(lambda: bitmaptools.dither(b1, b16, displayio.Colorspace.L8))
attempt(lambda: bitmaptools.dither(b1, b16, displayio.Colorspace.RGB555))
attempt(lambda: bitmaptools.dither(b1, b16, 1))
attempt(lambda: bitmaptools.dither(b1, b8, displayio.Colorspace.L8, 0))
attempt(lambda: bitmaptools.alphablend(b8, b8, displayio.Bitmap(4, 3, 256), displayio.Colorspace.L8))
attempt(lambda: bitmaptools.alphablend(b8, b8, b16, displayio.Colorspace.L8))
attempt(lambda: bitmaptools.alphablend(b8, b8, b8, displayio.Colorspace.RGB565))
attempt(lambda: bitmaptools.alphablend(b16, b16, b16, displayio.Colorspace.L8))
attempt(lambda: bitmaptools.alphablend(b16, b16, b16, displayio.Colorspace.RGB888))
attempt(lambda: bitmaptools.alphablend(b8, b8, b8, displayio.Colorspace.L8, mask=displayio.Bitmap(3, 4, 256)))
attempt(lambda: bitmaptools.alphablend(b8, b8, b8, displayio.Colorspace.L8, mask=b16))
attempt(lambda: bitmaptools.alphablend(b8, b8, b8, displayio.Colorspace.L8, mask=5))
attempt(lambda: bitmaptools.alphablend(b8, b8, b8, displayio.Colorspace.L8, blendmode=1))
print("after refusals", pixels(b8))

# A deinitialised bitmap is refused, not drawn into.
gone = displayio.Bitmap(4, 4, 256)
gone.deinit()
attempt(lambda: bitmaptools.fill_region(gone, 0, 0, 1, 1, 1))
attempt(lambda: bitmaptools.blit(b8, gone, 0, 0))
attempt(lambda: bitmaptools.readinto(gone, io.BytesIO(bytes(16)), 8))
