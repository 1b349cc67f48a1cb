# Pixel buffers over every kind of byte order, checked against the model in
# _pixel_model (CPython runs the model; the board runs the real modules):
# what each operation puts on the wire and what reads give back.
try:
    from brindlex_pixelbuf import PixelBuf
    from _pixelmap import PixelMap
except ImportError:
    from _pixel_model import PixelBuf, PixelMap


class Strip(PixelBuf):
    def _transmit(self, buf):
        self.sent = bytes(buf).hex()
        self.shows = getattr(self, "shows", 0) + 1


def wire(strip):
    strip.show()
    return strip.sent


def show_value(v):
    # A clocked pixel's level reads as a float n/31: shown as n.
    return tuple(int(round(c * 31)) if isinstance(c, float) else c for c in v)


def run(label, fn, message=True):
    try:
        print(label, fn())
    except Exception as e:
        print(label, type(e).__name__, e if message else "")


def store(target, index, value):
    target[index] = value


ORDERS = ["RGB", "GRB", "BGR", "BRG", "RGBW", "GRBW", "WRGB", "BGRW", "PBGR", "PRGB", "PGRB"]
COLOURS = [0x102030, 0xFFFFFF, (1, 2, 3), (5, 5, 5), (5, 5, 5, 0), (9, 8, 7, 6), [300, -1, 2], (1.5, 2.9, -3.0),
           (10, 20, 30, 0.5), 0x123456789, -1, 2.0 ** 33 + 3 * 2.0 ** 20, 7.9]

for order in ORDERS:
    for k, colour in enumerate(COLOURS):
        s = Strip(2, byteorder=order)
        s[1] = colour
        print(order, k, wire(s), show_value(s[1]), show_value(s[0]))

# Brightness: the wire scales, reads give the colour as written, and full
# brightness afterwards restores the bytes exactly.
for order in ["GRB", "RGBW", "PBGR"]:
    for level in [0.5, 0.25, 0.3, 0.0, 1.0, 2.0, -1.0]:
        s = Strip(3, byteorder=order)
        s[0] = (200, 100, 50, 255) if len(order) == 4 else (200, 100, 50)
        s.brightness = level
        s[1] = (255, 128, 1)
        print(order, level, s.brightness, wire(s), show_value(s[0]), show_value(s[1]))
        s.brightness = 1.0
        print(" back", wire(s))
    s = Strip(2, byteorder=order, brightness=0.5)
    s.fill(0x804020)
    print(order, "made at 0.5", wire(s), show_value(s[1]))

# Slices: steps both ways, flat components, counts that match neither.
s = Strip(6, byteorder="GRB")
s[::2] = [1, 2, 3]
s[-1:0:-2] = [(4, 4, 4), (5, 5, 5), (6, 6, 6)]
print("steps", wire(s), s[1:5], s[::-1], s[10:], s[4:1])
s[0:2] = [1, 2, 3, 4, 5, 6]
print("flat", wire(s), s[0:2])
run("too few", lambda: store(s, slice(0, 3), [1, 2]))
run("between", lambda: store(s, slice(0, 2), [1, 2, 3, 4]))
print("unchanged", wire(s))

# Header and trailer around a clocked strip.
s = Strip(2, byteorder="PBGR", header=b"\x00\x00\x00\x00", trailer=b"\xff")
print("framed", len(s), wire(s))
s[0] = (255, 0, 0, 0.5)
print("framed", wire(s), show_value(s[0]))

# auto_write: one show per store, per slice and per fill.
s = Strip(4, byteorder="RGB", auto_write=True)
s.shows = 0
s[0] = 1
s[1:3] = [2, 3]
s.fill(4)
print("auto shows", s.shows, s.sent)

# Refusals and properties.
for order in ["RG", "RGBWP", "RGBP", "PRGW", "RRG", "RGX", "RGBB", "rgb", 5]:
    run("order %r" % (order,), lambda: Strip(1, byteorder=order).byteorder)
s = Strip(3, byteorder="GRBW")
print(len(s), s.bpp, s.byteorder, bool(Strip(0)))
run("index", lambda: s[3])
run("negative", lambda: s[-3])
run("short colour", lambda: store(s, 0, (1, 2)))
run("long colour", lambda: store(s, 0, (1, 2, 3, 4, 5)))
run("text colour", lambda: store(s, 0, (1, "2", 3)))
# Non-finite components raise as int() does; none reaches a conversion.
run("nan", lambda: store(s, 0, float("nan")), False)
run("inf", lambda: store(s, 0, float("inf")), False)
run("nan item", lambda: store(s, 0, (float("nan"), 0, 0)), False)
run("inf item", lambda: store(s, 0, (float("inf"), 0, 0)), False)
run("inf white", lambda: store(s, 0, (0, 0, 0, float("inf"))), False)
run("huge white", lambda: store(s, 0, (0, 0, 0, 2.0 ** 40)))
print("after refusals", wire(s))
print([show_value(p) for p in s])

# Pixel maps: grouped items written together, shown once.
s = Strip(4, byteorder="RGB", auto_write=True)
m = PixelMap(s, ((0, 1), 2, (3,)))
print(len(m), m.bpp, m.byteorder, m.indices(0), m.indices(1), m.auto_write)
s.shows = 0
m[0] = 0x0A0B0C
print("map item", wire(s), m[0], m[1], s.shows)
m.auto_write = True
s.shows = 0
m[1:] = [1, 2]
m.fill(0x010203)
print("map held", s.shows, s.sent, m[:], m[::-1])
run("map count", lambda: store(m, slice(0, 2), [1]))
run("map index", lambda: m[3])
run("map negative", lambda: m[-1])
run("map nested", lambda: PixelMap(s, ((0, "1"),)))
run("map item kind", lambda: PixelMap(s, (0, [1])))
