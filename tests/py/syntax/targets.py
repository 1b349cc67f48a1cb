# Assignment targets: starred and nested unpacking, augmented assignments that
# evaluate their target once, chained comparisons and chained assignment.
calls = []


def t(tag, v):
    calls.append(tag)
    return v


a, *b, c = range(5)
(d, (e, *f)), g = (1, (2, 3, 4)), 5
*h, = "xy"
[i, j] = k = 1, 2
print(a, b, c, d, e, f, g, h, i, j, k)
for first, *others in ((1, 2, 3), (4,)):
    print(first, others)


class Box:
    def __init__(self):
        self.v = 1


box = Box()
items = [10, 20]
t("obj", box).v += 5
t("seq", items)[t("idx", 1)] *= 3
print(box.v, items, calls)
calls.clear()
print(1 < t("mid", 2) < 3, 5 < t("mid2", 2) < 9, calls)
x = y = [1]
x += [2]
print(x, y, x is y)
s = u = "a"
s += "b"
print(s, u)
n = 7
n //= 2
n **= 3
n %= 10
n <<= 2
n |= 1
n ^= 8
n &= 0xff
n >>= 1
n -= 1
print(n)
