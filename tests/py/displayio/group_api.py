# displayio.Group from Python: construction, the properties, the list
# operations with their index rules, membership refusals, sorting,
# subclasses and every error text.
import displayio
from _attempt import attempt, delitem, setitem


b = displayio.Bitmap(4, 4, 2)
p = displayio.Palette(2)


def grid(**kw):
    return displayio.TileGrid(b, pixel_shader=p, **kw)


g = displayio.Group()
print(g.scale, g.x, g.y, g.hidden, len(g), bool(g))
g = displayio.Group(scale=3, x=-4, y=7)
print(g.scale, g.x, g.y)
for kw in ({"scale": 0}, {"scale": 32768}, {"scale": 32767}, {"scale": -1}):
    attempt(lambda: displayio.Group(**kw).scale)
attempt(lambda: displayio.Group(2))

g.scale = 5
g.x = 10
g.y = -3
g.hidden = 1
print(g.scale, g.x, g.y, g.hidden)
g.hidden = ""
print(g.hidden)
for v in (0, -2, 32768):
    attempt(lambda: setattr(g, "scale", v))
print(g.scale)

# Members: append, insert at each kind of index, item access, iteration.
g = displayio.Group()
t0, t1, t2, t3 = grid(x=0), grid(x=1), grid(x=2), grid(x=3)
g.append(t0)
g.insert(1, t2)
g.insert(1, t1)
g.insert(-1, t3)
print(len(g), bool(g), [t.x for t in g], [g[i].x for i in range(-4, 4)])
print(g.index(t1), g.index(t3))
for i in (4, -5, 100):
    attempt(lambda: g[i])
attempt(lambda: g.insert(5, grid()))
attempt(lambda: g.insert(-5, grid()))
attempt(lambda: g[0:1])
attempt(lambda: setitem(g, slice(0, 1), grid()))
attempt(lambda: delitem(g, slice(0, 1)))
attempt(lambda: g.index(grid()))
attempt(lambda: g.remove(grid()))
attempt(lambda: g.index(5))
attempt(lambda: g["a"])

# A layer lives in one group at a time; non-layers are refused; a failed add
# changes nothing.
other = displayio.Group()
attempt(lambda: other.append(t0))
attempt(lambda: g.append(t0))
attempt(lambda: g.append(5))
attempt(lambda: g.append(p))
attempt(lambda: setitem(g, 0, t1))
print(len(g), [t.x for t in g], len(other))
attempt(lambda: g.append(g))
inner = displayio.Group()
g.append(inner)
attempt(lambda: inner.append(g))
deeper = displayio.Group()
inner.append(deeper)
attempt(lambda: deeper.append(g))
attempt(lambda: other.append(inner))
print(len(g), len(inner), len(deeper))

# pop, remove, deletion and replacement hand the layer back for reuse.
print(g.pop() is inner, g.pop(0) is t0, [t.x for t in g])
other.append(t0)
other.append(inner)
print(len(other))
g.remove(t1)
print([t.x for t in g])
new = grid(x=7)
g[0] = new
print([t.x for t in g])
other.append(t3)
del g[0]
print(len(g))
attempt(lambda: g.pop())
attempt(lambda: g.pop(0))
g.append(new)
g.append(t2)
attempt(lambda: g.pop(2))
attempt(lambda: g.pop(-3))
print(g.pop(-2) is new, len(g))

# sort works on the member list with list.sort's arguments.
s = displayio.Group()
for x in (3, 1, 2):
    s.append(grid(x=x))
s.sort(key=lambda t: t.x)
print([t.x for t in s])
s.sort(key=lambda t: t.x, reverse=True)
print([t.x for t in s])
attempt(lambda: s.sort())
attempt(lambda: s.sort(lambda t: t.x))


# Subclasses work as groups and as layers; calling a member on a non-group
# is refused with the subclass text.
class Layer(displayio.Group):
    def __init__(self, tag):
        super().__init__(x=tag)
        self.tag = tag


top = displayio.Group()
top.append(Layer(4))
top[0].append(grid())
print(top[0].tag, top[0].x, len(top[0]), isinstance(top[0], displayio.Group))
for call in (lambda: displayio.Group.append(5, grid()), lambda: displayio.Group.pop(p),
             lambda: displayio.Group.index(t0, t0)):
    attempt(call)
print(type(displayio.Group()).__name__, [k for k in ("append", "insert", "index", "pop", "remove", "sort") if hasattr(displayio.Group, k)])
