# vectorio from Python: constructors with their checks in order, the shared
# and per-shape properties, colour indexes kept plus one in 16 bits, the
# points rule, shader checks, group membership and subclasses.
import displayio
import vectorio
from _attempt import attempt

p = displayio.Palette(4)
cc = displayio.ColorConverter()

print(sorted(k for k in dir(vectorio) if not k.startswith("__")))

# Constructor checks, in order: the first failing one speaks.
for kw in ({"radius": 0}, {"radius": 3, "outline_width": 4}, {"radius": 3, "outline_width": -1},
           {"radius": 3, "outline_color_index": -1}, {"radius": 3, "outline_color_index": "a"},
           {"radius": 0, "outline_width": 9}, {"radius": 70000}, {"radius": 3, "x": 32768},
           {"radius": 3, "y": -32769}, {"radius": 3, "x": -32768, "y": 32767}):
    attempt(lambda: vectorio.Circle(pixel_shader=p, **kw), lambda c: (c.radius, c.location))
attempt(lambda: vectorio.Circle(pixel_shader=None, radius=3))
attempt(lambda: vectorio.Circle(pixel_shader=None, radius=0))
attempt(lambda: vectorio.Circle(p, 3))
attempt(lambda: vectorio.Circle(radius=3))

for kw in ({"width": 0, "height": 3}, {"width": 3, "height": 0}, {"width": 5, "height": 4, "radius": 3},
           {"width": 5, "height": 4, "radius": 2, "outline_width": 3}, {"width": 5, "height": 5, "radius": 2},
           {"width": 4, "height": 9, "outline_width": 2, "outline_color_index": 1}):
    attempt(lambda: vectorio.Rectangle(pixel_shader=cc, **kw),
            lambda r: (r.width, r.height, r.radius, r.outline_width, r.outline_color_index))

for pts in ((0, 0), [(0, 0), (1, 1)], [(0, 0), (1, 1), [2, 2]], [(0, 0), (1, 1), (2,)],
            [(0, 0), (1, 1), (2, "a")], [(0, 0), (1, 1), (40000, 2)], [(0, 0), (1, 1), (2, -32768)]):
    attempt(lambda: vectorio.Polygon(pixel_shader=p, points=pts), lambda s: s.points)

# Colour indexes.
c = vectorio.Circle(pixel_shader=p, radius=2, color_index=65535)
print(c.color_index, c.contains(0, 0))
c.color_index = -1
print(c.color_index, c.contains(0, 0))
c.color_index = 65536
print(c.color_index, c.contains(0, 0))
c.color_index = 3
print(c.color_index, c.contains(0, 0), c.outline_color_index)
c.outline_color_index = 0
print(c.outline_color_index)
c.outline_color_index = None
print(c.outline_color_index)
attempt(lambda: setattr(c, "outline_color_index", -2))

# Circle and Rectangle sizes keep the outline and radius legal.
c = vectorio.Circle(pixel_shader=p, radius=5, outline_width=4)
attempt(lambda: setattr(c, "radius", 3))
attempt(lambda: setattr(c, "radius", 0))
attempt(lambda: setattr(c, "outline_width", 6))
c.radius = 4
print(c.radius, c.outline_width)
r = vectorio.Rectangle(pixel_shader=p, width=10, height=8, radius=4, outline_width=3)
attempt(lambda: setattr(r, "width", 7))
attempt(lambda: setattr(r, "height", 5))
attempt(lambda: setattr(r, "radius", 5))
attempt(lambda: setattr(r, "outline_width", -1))
r.height = 9
r.radius = 0
print(r.width, r.height, r.radius, r.outline_width)

# The shared properties.
s = vectorio.Polygon(pixel_shader=p, points=[(0, 0), (4, 0), (0, 4)], x=1, y=2)
print(s.x, s.y, s.location, s.hidden, s.pixel_shader is p)
s.location = (5, -6)
print(s.location)
for bad in ([1, 2], (1,), (1, 2, 3), (1, "a"), (40000, 0), (0, -40000)):
    attempt(lambda: setattr(s, "location", bad))
print(s.location)
attempt(lambda: setattr(s, "x", 32768))
attempt(lambda: setattr(s, "pixel_shader", 5))
print(s.pixel_shader is p)
s.pixel_shader = cc
print(s.pixel_shader is cc)
s.hidden = 1
print(s.hidden, s.contains(6, -5))
attempt(lambda: s.contains(70000, 0))
attempt(lambda: setattr(s, "points", [(0, 0)]))
print(s.points)
attempt(lambda: setattr(s, "points", [(0, 0), (1, 1), None]))
print(s.points, s.contains(5, -6))
s.points = [(0, 0), (3, 0), (3, 3), (0, 3)]
print(s.points, s.contains(5, -6), s.contains(8, -6), s.contains(7, -4))

# Groups take shapes once; subclasses work.
g = displayio.Group()
g.append(c)
attempt(lambda: g.append(c))
attempt(lambda: displayio.Group().append(c))
g.remove(c)
displayio.Group().append(c)


class Ring(vectorio.Circle):
    def __init__(self, r):
        super().__init__(pixel_shader=p, radius=r, outline_width=1, outline_color_index=2)


ring = Ring(3)
g.append(ring)
print(ring.radius, ring.outline_color_index, ring.contains(0, 3), g.index(ring))
ring.x = 4
print(ring.location, ring.contains(4, 0), ring.contains(0, 0))
