# Sizes, positions and counts near the 32-bit machine word: each raises a
# clean error (or works) and never wraps into a small allocation.
import io
from array import array
from _check import show
CASES = [
    lambda: [0] * (2**30), lambda: [0, 0] * (2**29), lambda: 'ab' * (2**30), lambda: b'abcd' * (2**30 - 1),
    lambda: (1, 2) * (2**30 - 1), lambda: bytearray(2**30), lambda: bytearray(b'ab') * (2**31 - 1),
    lambda: array('i', [0]) * (2**30), lambda: array('d', range(3)) * (2**29), lambda: array('i', 2**29),
    lambda: 'é'.center(-1), lambda: 'é'.center(-2**31), lambda: 'é'.center(2**31 - 1), lambda: ''.center(2**30),
    lambda: len(range(0, 2**31 - 1, 2**30)), lambda: range(0, 2**31 - 1, 3)[-1], lambda: list(range(2**31 - 3, 2**31 - 1)),
    lambda: list(range(2**31 - 10, 2**31 - 1, 4)), lambda: list(range(-2**31 + 1, -2**31 + 9, 3)),
    lambda: list(range(2**31 - 2, -2**31 + 1, -2**31 + 1)), lambda: len(range(-2**31 + 1, 2**31 - 1)),
    lambda: range(-2**31 + 1, 2**31 - 1, 2**30)[2], lambda: list(range(2**31 - 2, 2**31 - 1))[::-1],
    lambda: len(range(2**31 - 1, -2**31 + 1, -1)), lambda: [i for i in range(2**31 - 4, 2**31 - 1)],
    lambda: 1 << 2**40,
]
for case in CASES:
    show(case, True)
for cls, data in ((io.BytesIO, b'ab'), (io.StringIO, 'ab')):
    s = cls()
    for f in (lambda: s.seek(2**32 - 1), lambda: s.seek(2**31 - 1), lambda: s.write(data), lambda: s.tell(),
              lambda: s.seek(10, 1), lambda: s.seek(-5, 2), lambda: s.seek(2**31 - 1, 2), lambda: s.seek(2**30),
              lambda: s.write(data), lambda: s.seek(3), lambda: s.write(data), lambda: s.getvalue(), lambda: s.seek(-1)):
        show(f, True)
