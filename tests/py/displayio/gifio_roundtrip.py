# A GIF written by GifWriter into a BytesIO and played back by OnDiskGif from
# it, both ways (RGB565 colours and palette indexes), with collections in
# between: the player's line buffer, Bitmap and Palette hang only off it.
import gc
import io

import displayio
import gifio

b = displayio.Bitmap(7, 5, 65536)
for i in range(7 * 5):
    b[i % 7, i // 7] = (i * 2311) & 0xFFFF
s = io.BytesIO()
w = gifio.GifWriter(s, 7, 5, displayio.Colorspace.RGB565, loop=False)
w.add_frame(memoryview(b).cast("B")[:70], 0.3)
b.fill(0xFFFF)
w.add_frame(memoryview(b).cast("B")[:70], 0.02)
w.deinit()
print(len(s.getvalue()), s.getvalue()[-1])
for use_palette in (False, True):
    g = gifio.OnDiskGif(io.BytesIO(s.getvalue()), use_palette=use_palette)
    gc.collect()
    print(g.width, g.height, g.frame_count, g.duration, g.bitmap.bits_per_value, g.palette is None)
    for n in range(3):
        delay = g.next_frame()
        gc.collect()
        print(delay, [g.bitmap[x, y] for y in (0, 4) for x in (0, 3, 6)])
    if g.palette is not None:
        print([hex(g.palette[i]) for i in (0, 5, 127)])
    g.deinit()
