# tilepalettemapper.TilePaletteMapper from Python: construction, binding to
# one TileGrid, the tables' starting values, indexing with its refusals and
# the value checks against the wrapped shader.
import displayio
import tilepalettemapper
from _attempt import attempt, delitem, setitem

p = displayio.Palette(4)
cc = displayio.ColorConverter()
b = displayio.Bitmap(6, 4, 4)

print(sorted(k for k in dir(tilepalettemapper) if not k.startswith("__")))
attempt(lambda: tilepalettemapper.TilePaletteMapper(b, 4))
attempt(lambda: tilepalettemapper.TilePaletteMapper(p))
m = tilepalettemapper.TilePaletteMapper(p, 4)
print(m.width, m.height, m.pixel_shader is p, m.tilegrid)
attempt(lambda: m[0])
attempt(lambda: m[0, 0])

g = displayio.TileGrid(b, pixel_shader=m, width=3, height=2, tile_width=2, tile_height=2)
print(m.width, m.height, m.tilegrid is g, g.pixel_shader is m)
print(m[4], m[(2, 1)], m[5])
setitem(m, (2, 1), [3, 2])
print(m[2, 1], m[5], m[0])
attempt(lambda: setitem(m, (2, 1), [4]))
attempt(lambda: setitem(m, (2, 1), [1, 2, 3, 4, 0]))
attempt(lambda: setitem(m, (2, 1), (1, 2)))
attempt(lambda: setitem(m, (2, 1), [1, "a"]))
print(m[2, 1])
attempt(lambda: setitem(m, 0, [2, 3, -1]))
print(m[0])
setitem(m, 1, [])
print(m[1])
attempt(lambda: setitem(m, 0, None))
attempt(lambda: delitem(m, 0))
for index in (6, -1, (3, 0), (0, 2), (-1, 0), slice(0, 1), (1,), (1, 2, 3), "ab"):
    attempt(lambda: m[index])
attempt(lambda: displayio.TileGrid(b, pixel_shader=m, width=1, height=1, tile_width=2, tile_height=2))
g2 = displayio.TileGrid(b, pixel_shader=p)
attempt(lambda: setattr(g2, "pixel_shader", m))
print(g2.pixel_shader is p)


class Values(list):
    pass


setitem(m, 3, Values([1, 1]))
print(m[3])

m2 = tilepalettemapper.TilePaletteMapper(cc, 3)
g3 = displayio.TileGrid(b, pixel_shader=cc, width=2, height=1, tile_width=3, tile_height=4)
g3.pixel_shader = m2
print(m2.width, m2.height, m2[0], m2.tilegrid is g3)
setitem(m2, 1, [0xFF0000, 0xFFFFFF])
print(m2[1])
attempt(lambda: setitem(m2, 1, [0x1000000]))

empty = tilepalettemapper.TilePaletteMapper(p, 0)
displayio.TileGrid(b, pixel_shader=empty, width=2, height=2, tile_width=3, tile_height=2)
print(empty[3])
setitem(empty, 3, [])
attempt(lambda: setitem(empty, 3, [0]))
print(tilepalettemapper.TilePaletteMapper(p, 65537).width)
