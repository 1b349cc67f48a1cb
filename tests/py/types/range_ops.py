# range lengths, items, slices and repr; slice.indices.
from _check import table
ARGS = [(0,), (5,), (-3,), (0, 10, 3), (10, 0, -3), (5, 0), (0, 5, -1), (-5, 5, 2), (1, 2, 5), (10, -10, -7)]
for a in ARGS:
    r = range(*a)
    print(a, repr(r), len(r), list(r), r.start, r.stop, r.step, bool(r), list(reversed(r)) if len(r) else [])
    print([r[i] if -len(r) <= i < len(r) else 'x' for i in (0, 1, -1, -2, 3)])
    print([repr(r[s]) for s in (slice(None), slice(1, None), slice(None, None, -1), slice(1, 3), slice(None, None, 2))])
table([lambda: range(0, 10, 0), lambda: range(10)[-1], lambda: repr(range(10)[2:8:2]), lambda: repr(range(0, 20, 2)[1:4]),
       lambda: range(3)[3], lambda: range(3)[-4], lambda: range(1.5), lambda: range('a'),
       lambda: 3 in range(5), lambda: 5 in range(5), lambda: sum(range(101)), lambda: list(range(3, -3, -2))])
table([lambda: slice(1, 10, 2).indices(5), lambda: slice(None, None, -1).indices(5), lambda: slice(-100, 100).indices(5),
       lambda: slice(0, 1, 0).indices(5), lambda: hash(slice(1)), lambda: repr(slice(1)), lambda: repr(slice(1, 2, 3)),
       lambda: slice(1, 2).start, lambda: slice(2).stop, lambda: slice(1, 2, 3).step, lambda: slice(None, 5, -2).indices(3),
       lambda: slice(-3, None).indices(10), lambda: slice(4, 1, -1).indices(3)])
