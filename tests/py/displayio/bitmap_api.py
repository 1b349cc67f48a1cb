# displayio.Bitmap from Python: depth from the value count, strides seen
# through the buffer, packed bytes, indexing forms and their refusals.
import displayio
from _attempt import attempt, delitem, setitem


for w, h, n in ((10, 3, 2), (33, 1, 2), (4, 4, 3), (4, 4, 16), (4, 4, 17), (4, 4, 256), (4, 4, 257),
                (4, 4, 65536), (0, 5, 2), (5, 0, 2)):
    b = displayio.Bitmap(w, h, n)
    print(w, h, n, "->", b.bits_per_value, len(bytes(memoryview(b))), memoryview(b)[0] if h and w else None)

for args in ((4, 4, 65537), (4, 4, 0), (32768, 1, 2), (-1, 1, 2), (1, 32768, 2)):
    attempt(lambda: displayio.Bitmap(*args))
attempt(lambda: displayio.Bitmap(1, 1))
attempt(lambda: displayio.Bitmap(1, 1, 2, 3))
attempt(lambda: displayio.Bitmap(1, 1, value_count=2))

# Packing: the first value of a byte sits in its most significant bits.
for n, values in ((2, [1, 0, 1, 1, 0, 0, 0, 1, 1]), (4, [3, 0, 2, 1, 1]), (16, [15, 1, 10]),
                  (256, [0xAB, 0xCD, 0xEF]), (65536, [0x1234, 0xBEEF])):
    b = displayio.Bitmap(len(values), 2, n)
    for i, v in enumerate(values):
        b[i] = v
        b[len(values) - 1 - i, 1] = v
    print(n, bytes(memoryview(b)).hex(), [b[i] for i in range(len(values) * 2)])

b = displayio.Bitmap(3, 2, 4)
b.fill(2)
print(bytes(memoryview(b)).hex(), b[2, 1])
attempt(lambda: b.fill(4))
attempt(lambda: b.fill(-1))
for index in (6, -1, (3, 0), (0, 2), (-1, 0), (1,), (1, 2, 3), "x"):
    attempt(lambda: b[index])
attempt(lambda: setitem(b, 0, 4))
attempt(lambda: setitem(b, 0, None))
attempt(lambda: delitem(b, 0))
attempt(lambda: b[0:1])
empty = displayio.Bitmap(0, 3, 2)
attempt(lambda: empty[0])
print(b.dirty(), b.dirty(1, 1, x2=2, y2=2), b.dirty(-5, -5, 99999, 99999))
attempt(lambda: b.dirty(0, 0, "a"))
attempt(lambda: b.width.__class__)
attempt(lambda: setattr(b, "width", 3))

b.deinit()
b.deinit()
for f in (lambda: b.width, lambda: b[0], lambda: b.fill(0), lambda: b.dirty(), lambda: memoryview(b),
          lambda: setitem(b, 0, None), lambda: setitem(b, 0, 1)):
    attempt(f)
