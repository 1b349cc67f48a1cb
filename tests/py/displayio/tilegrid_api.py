# displayio.TileGrid from Python: sizes, cells by index and (x, y), the
# properties, contains, subclasses, and every refusal.
import displayio
from _attempt import attempt, delitem, setitem


b = displayio.Bitmap(16, 8, 4)
p = displayio.Palette(4)
t = displayio.TileGrid(b, pixel_shader=p, width=3, height=2, tile_width=4, tile_height=4, x=2, y=3)
print(t.width, t.height, t.tile_width, t.tile_height, t.x, t.y, [t[i] for i in range(6)])
whole = displayio.TileGrid(b, pixel_shader=displayio.ColorConverter())
print(whole.width, whole.height, whole.tile_width, whole.tile_height)
t[1] = 7
t[2, 1] = 3
print(t[1], t[0, 1], t[2, 1], t[5])
print(t.contains((2, 3, 0)), t.contains((13, 10, 0)), t.contains((14, 3, 0)), t.contains((1, 3, 0)), t.contains((2, 11, 0)))
t.x = 5
t.y = 6
t.flip_x = 1
t.flip_y = []
t.transpose_xy = True
t.hidden = "yes"
print(t.x, t.y, t.flip_x, t.flip_y, t.transpose_xy, t.hidden, t.bitmap is b, t.pixel_shader is p)
c = displayio.ColorConverter()
t.pixel_shader = c
b2 = displayio.Bitmap(16, 8, 2)
t.bitmap = b2
print(t.pixel_shader is c, t.bitmap is b2)

for f in (lambda: t[6], lambda: t[-1], lambda: t[(-1, 0)], lambda: t[3, 0], lambda: t[(1,)], lambda: setitem(t, 0, 8),
          lambda: setitem(t, 0, -1), lambda: setitem(t, 0, None), lambda: delitem(t, 0), lambda: t[0:1],
          lambda: t.contains((1, 2)), lambda: setattr(t, "width", 3), lambda: setattr(t, "pixel_shader", None),
          lambda: setattr(t, "bitmap", displayio.Bitmap(4, 4, 2)), lambda: setattr(t, "bitmap", p)):
    attempt(f)
for kw in ({"pixel_shader": None}, {}, {"pixel_shader": p, "tile_width": 5}, {"pixel_shader": p, "tile_height": 3},
           {"pixel_shader": p, "tile_width": -4}):
    attempt(lambda: displayio.TileGrid(b, **kw))
attempt(lambda: displayio.TileGrid(p, pixel_shader=p))
attempt(lambda: displayio.TileGrid(displayio.Bitmap(0, 4, 2), pixel_shader=p))
attempt(lambda: displayio.TileGrid(displayio.Bitmap(4, 0, 2), pixel_shader=p))


class Sprite(displayio.TileGrid):
    def moved(self):
        self.x += 1
        return self.x


s = Sprite(b, pixel_shader=p, width=2, tile_width=8)
s[1] = 1
print(s[1], s.moved(), s.width, isinstance(s, displayio.TileGrid))
