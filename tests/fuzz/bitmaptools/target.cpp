// bitmaptools' reader of outside bytes, readinto, over any file: the first
// bytes choose the bitmap's size and depth and the reader's pixel format,
// byte order and row order, the rest is the file. The same bytes then drive
// the copies and drawing calls with the coordinates, clips and sizes they
// choose, so every argument that sizes or indexes a buffer meets the
// sanitizers; a refused argument is an answer.
#include "tests/fuzz/support.h"

TN_FUZZ_GLUE_TARGET(R"(
import array, io, bitmaptools, displayio
COUNTS = (2, 4, 16, 256, 65536)
BITS = (1, 2, 4, 8, 16, 24, 32, 3)
SIZES = (1, 2, 4, 3)

def signed(b, i):
    return (b[i % len(b)] | (b[(i + 1) % len(b)] << 8)) - 32768

def small(b, i):
    return b[i % len(b)] % 40 - 8

def bitmap(b, i):
    return displayio.Bitmap(b[i % len(b)] % 24, b[(i + 1) % len(b)] % 20, COUNTS[b[(i + 2) % len(b)] % 5])

def attempt(f):
    try:
        f()
    except (ValueError, TypeError, IndexError, RuntimeError, EOFError, OSError):
        pass

def run(b):
    if len(b) < 8:
        return
    dest = bitmap(b, 0)
    flags = b[4]
    attempt(lambda: bitmaptools.readinto(dest, io.BytesIO(b[8:]), BITS[b[3] % 8], SIZES[flags % 4], flags & 4,
                                         flags & 8, flags & 16))
    src = bitmap(b, 5)
    n = len(b)
    attempt(lambda: bitmaptools.blit(dest, src, small(b, 6), small(b, 7), small(b, 8), small(b, 9), small(b, 10),
                                     small(b, 11), skip_source_index=b[12 % n] if flags & 32 else None))
    attempt(lambda: bitmaptools.blit(dest, dest, small(b, 13), small(b, 14), small(b, 15), small(b, 16)))
    attempt(lambda: bitmaptools.rotozoom(dest, src, ox=signed(b, 17), oy=small(b, 19), px=small(b, 20),
                                         py=signed(b, 21), angle=b[23 % n] / 9, scale=(b[24 % n] - 64) / 16,
                                         dest_clip0=(small(b, 25), signed(b, 26)), dest_clip1=(signed(b, 28), 99),
                                         source_clip0=(small(b, 30), small(b, 31)), skip_index=b[32 % n]))
    attempt(lambda: bitmaptools.arrayblit(dest, array.array("BHI"[flags % 3], b[33:]), small(b, 34), small(b, 35),
                                          small(b, 36), small(b, 37), skip_index=b[38 % n] if flags & 64 else None))
    attempt(lambda: bitmaptools.fill_region(dest, small(b, 39), small(b, 40), small(b, 41), small(b, 42), b[43 % n]))
    attempt(lambda: bitmaptools.draw_line(dest, signed(b, 44), signed(b, 46), small(b, 48), small(b, 49), 1))
    attempt(lambda: bitmaptools.draw_circle(dest, small(b, 50), small(b, 51), signed(b, 52) % 300, 1))
    xs = array.array("bhi"[flags % 3], [signed(b, i) % 256 - 128 for i in range(53, 53 + b[53 % n] % 9)])
    attempt(lambda: bitmaptools.draw_polygon(dest, xs, xs[::-1], 1, flags & 128))
    attempt(lambda: bitmaptools.boundary_fill(dest, small(b, 54), small(b, 55), b[56 % n] % 2, None if flags & 1 else 0))
    attempt(lambda: bitmaptools.replace_color(dest, b[57 % n], b[58 % n]))
    attempt(lambda: bitmaptools.dither(dest, src, displayio.Colorspace.L8 if flags & 2 else displayio.Colorspace.RGB565,
                                       bitmaptools.DitherAlgorithm.FloydStenberg))
    attempt(lambda: bitmaptools.alphablend(dest, dest, src, displayio.Colorspace.L8, b[59 % n] / 64, None))
    dest.deinit()
)", false)
