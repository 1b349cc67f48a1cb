# terminalio.Terminal, terminalio.FONT and fontio from Python: the built-in
# glyph indexes, the Glyph record, the constructor's refusals, the stream
# face (write of str and bytes, the writability poll) and a font sheet that
# outlives a program's deinit.
import displayio
import fontio
import select
import terminalio
from _attempt import attempt, setitem

FONT = terminalio.FONT
print(type(FONT) is fontio.BuiltinFont, FONT.get_bounding_box(), FONT.bitmap is FONT.bitmap)
for cp in (31, 32, 65, 126, 127, 160, 0x20AC, -1, 1 << 40):
    attempt(lambda: FONT.get_glyph(cp), lambda g: None if g is None else g.tile_index)
attempt(lambda: FONT.get_glyph("A"))
attempt(lambda: fontio.BuiltinFont())

g = FONT.get_glyph(ord("~"))
print(g.bitmap is FONT.bitmap, tuple(g)[1:], g.width, g.height, g.dx, g.dy, g.shift_x, g.shift_y)
print(fontio.Glyph(1, 2, 3, 4, 5, 6, 7, 8), fontio.Glyph(1, 2, 3, 4, 5, 6, 7, 8) == (1, 2, 3, 4, 5, 6, 7, 8))
attempt(lambda: fontio.Glyph(1, 2))

palette = displayio.Palette(2)


def grid(w, h, bitmap=FONT.bitmap):
    return displayio.TileGrid(bitmap, pixel_shader=palette, width=w, height=h, tile_width=6, tile_height=12)


attempt(lambda: terminalio.Terminal(grid(1, 1), FONT))
attempt(lambda: terminalio.Terminal(grid(2, 1), FONT).cursor_y)
attempt(lambda: terminalio.Terminal(grid(1, 2), FONT).cursor_x)
attempt(lambda: terminalio.Terminal(palette, FONT))
attempt(lambda: terminalio.Terminal(grid(3, 2), FONT, status_bar=palette))
attempt(lambda: terminalio.Terminal(grid(3, 2), palette))
attempt(lambda: terminalio.Terminal(grid(3, 2)))
attempt(lambda: terminalio.Terminal(grid(3, 2), FONT, grid(3, 1)))

# A grid over a sheet with fewer tiles than the font's glyphs refuses the indexes past its end.
small = grid(3, 2, displayio.Bitmap(12, 12, 2))
attempt(lambda: terminalio.Terminal(small, FONT).write("A"))

t = terminalio.Terminal(grid(8, 3), FONT, status_bar=grid(8, 1))
print(t.write("h\u00e9llo"), t.write(b"!\r\n"), t.cursor_x, t.cursor_y)
attempt(lambda: setattr(t, "cursor_x", 3))
p = select.poll()
p.register(t, select.POLLOUT | select.POLLIN)
print([flags for _, flags in p.poll(0)])
attempt(lambda: t.read(1))
attempt(lambda: next(iter(t)))
attempt(lambda: t.write(3))

# The console font is constant: a deinit leaves it whole for every later terminal.
FONT.bitmap.deinit()
print(FONT.bitmap.width, FONT.bitmap[6 * 33 + 2, 3], FONT.get_glyph(65).tile_index)
attempt(lambda: FONT.bitmap.fill(0))
attempt(lambda: setitem(FONT.bitmap, 0, 1))
