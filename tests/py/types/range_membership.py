# Membership, index and count of a range are arithmetic for ints and bools,
# whatever the range's length: each range here has up to 2**32 values, and a
# walk over them once took minutes. Values of other kinds are compared with
# each item (only on short ranges, as CPython walks them too), and a class
# derived from range reads its own bounds.
from _check import table
W = 2**31 - 1  # sys.maxsize on the board
RANGES = [range(-W, W), range(-W + 1, W - 1), range(W, -W, -1), range(-W, W, 7), range(W, -W, -(2**30)),
          range(5, -5, -2), range(0), range(3, 3), range(10, 0), range(0, 10, 3), range(-W, -W + 3)]
VALUES = [0, 1, -1, 2, 3, 6, 7, 9, -5, 5, W, -W, -W - 1, W - 1, W - 7, 2**30, -(2**30), 2**31, -(2**31) - 1,
          2**40, -(2**40), 2**100, True, False]
for r in RANGES:
    print(r)
    for v in VALUES:
        table([lambda: v in r, lambda: v not in r, lambda: r.count(v), lambda: r.index(v)])
SHORT = [range(5), range(10, 0, -3), range(-4, 4, 2), range(0)]
class Eq:
    def __init__(self, v):
        self.v = v
    def __eq__(self, other):
        return other == self.v
for r in SHORT:
    for v in [2.0, 4.0, -2.0, 7.0, 2.5, 'a', None, Eq(4), Eq(2), (1,)]:
        table([lambda: v in r, lambda: r.count(v), lambda: r.index(v)])
try:
    R = type('R', (range,), {})
except TypeError:
    R = range  # CPython refuses range as a base: the plain range answers alike
for r in [range(2, 20, 3), range(20, 2, -3)]:
    d = R(r.start, r.stop, r.step)
    table([lambda: d[1], lambda: list(d[1:3]), lambda: 5 in d, lambda: d.index(8), lambda: d.count(11), lambda: len(d),
           lambda: list(d) == list(r)])
