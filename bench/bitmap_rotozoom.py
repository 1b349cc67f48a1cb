# A 240x240 bitmap rotated and scaled into another, 36 angles: bitmaptools
# on the board, Pillow's nearest-neighbour affine transform under CPython
# (the runner's ratio is then against Pillow's C loop). 8-bit pixels, so
# both bitmaps fit the board's heap.
import math

try:
    import bitmaptools
    import displayio

    src = displayio.Bitmap(240, 240, 256)
    dest = displayio.Bitmap(240, 240, 256)
    for y in range(0, 240, 8):
        bitmaptools.fill_region(src, 0, y, 240, y + 4, y)

    def turn(angle):
        bitmaptools.rotozoom(dest, src, angle=angle, scale=1.25)
        return dest[120, 120]
except ImportError:
    from PIL import Image

    src = Image.new("L", (240, 240))
    for y in range(0, 240, 8):
        src.paste(y, (0, y, 240, y + 4))

    def turn(angle):
        c, s = math.cos(angle) / 1.25, math.sin(angle) / 1.25
        matrix = (c, s, 120 - 120 * c - 120 * s, -s, c, 120 + 120 * s - 120 * c)
        return src.transform((240, 240), Image.AFFINE, matrix, Image.NEAREST).getpixel((120, 120))

total = 0
for i in range(36):
    total += turn(i * math.pi / 18)
print(total > 0)
