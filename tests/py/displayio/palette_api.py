# displayio.Palette and ColorConverter from Python: item forms and their
# errors, transparency, iteration, and conversions into RGB565.
import array
import displayio
from _attempt import attempt as run_shown, delitem, setitem


def attempt(f):
    run_shown(f, lambda r: hex(r) if isinstance(r, int) and not isinstance(r, bool) else r)


for n in (0, 32768, -1):
    attempt(lambda: displayio.Palette(n))
attempt(lambda: displayio.Palette(2, True))
p = displayio.Palette(4, dither=True)
print(len(p), bool(p), list(p), p.dither)
p.dither = False
print(p.dither)

forms = [(255, 0, 0), [1, 2, 3], bytes([0, 0x80, 0xFF, 0]), bytearray(b"\x10\x20\x30"), array.array("B", [7, 8, 9]),
         array.array("b", [1, -1, 2]), 0xFFFFFF, 0, True, b"\x01\x02", b"\x01\x02\x03\x04\x05", array.array("H", [1, 2, 3]),
         -1, 0x1000000, 2 ** 40, -2 ** 40, (256, 0, 0), 1.5, "abc", None]
for v in forms:
    attempt(lambda: setitem(p, 1, v))
    attempt(lambda: p[1])
p[-1] = 0x123456
print([hex(c) for c in p], hex(p[3]))
for i in (4, -5, "a"):
    attempt(lambda: p[i])
attempt(lambda: p[0:2])
attempt(lambda: delitem(p, 0))

p.make_transparent(2)
print(p.is_transparent(2), p.is_transparent(1))
p.make_opaque(2)
print(p.is_transparent(2))
for i in (4, -1, 1.0, "0"):
    attempt(lambda: p.make_transparent(i))
attempt(lambda: p.is_transparent(None))

C = displayio.Colorspace
print([str(getattr(C, n)) for n in ("RGB888", "RGB565", "RGB565_SWAPPED", "RGB555", "RGB555_SWAPPED", "BGR565",
                                    "BGR565_SWAPPED", "BGR555", "BGR555_SWAPPED", "L8", "L1")])
print(C.L8 == C.L8, C.L8 is C.L8, C.L8 == C.L1)
attempt(lambda: C())

c = displayio.ColorConverter()
print(hex(c.convert(0xFF0000)), hex(c.convert(0xFFFFFF)), hex(c.convert(0x123456)), c.dither)
attempt(lambda: c.convert(1.5))
attempt(lambda: c.convert("red"))
c.make_transparent(0x00FF00)
attempt(lambda: c.make_transparent(0x0000FF))
c.make_opaque(12345)
c.make_transparent(0x0000FF)
attempt(lambda: c.make_transparent("x"))
c.dither = True
print(c.dither)
for space in (C.RGB565, C.BGR565, C.RGB555, C.RGB565_SWAPPED, C.L8, C.L1):
    cc = displayio.ColorConverter(input_colorspace=space)
    print(space, hex(cc.convert(0xF800)), hex(cc.convert(0x001F)), hex(cc.convert(0x0081)))
attempt(lambda: displayio.ColorConverter(input_colorspace=1))
attempt(lambda: displayio.ColorConverter(C.RGB565))
attempt(lambda: displayio.ColorConverter(dither=True).dither)
