# Slices whose steps and bounds reach or pass the 32-bit machine word, on
# every sequence: loads with every step a type takes (lists and ranges take
# any; the others take 1), stores and deletes with huge bounds, and
# slice.indices. [1, 2][1::2**31 - 1] once stepped its index past the end of
# the word, wrapped back into the items and read past the list.
from array import array
from _check import table
W = 2**31 - 1
STEPS = [None, 1, 2, -1, -2, W, -W, W - 1, -(W - 1), 2**30, -(2**30) - 1, 2**31, -(2**31), 2**32 + 1, 2**100, -(2**100)]
BOUNDS = [None, 0, 1, -1, -2, W, -W, 2**31, -(2**31) - 5, 2**33, -(2**33), 2**100, -(2**100)]
for n in (0, 2, 3):
    items = list(range(1, n + 1))
    for step in STEPS:
        print(n, step, [items[a:b:step] for a in BOUNDS for b in BOUNDS])
        if abs(step or 1) < 2**31:  # a range step must be a machine int
            print(' ', [list(range(1, n + 1)[a:b:step]) for a in BOUNDS for b in BOUNDS])
for s in [slice(1, None, W), slice(None, None, 2**100), slice(None, None, -(2**100)), slice(-(2**100), 2**100),
          slice(2**100, -(2**100), -1), slice(2**31, None, -2**31), slice(W, -W, -W)]:
    table([lambda: s.indices(3), lambda: s.indices(0), lambda: [1, 2][s], lambda: list(range(4))[s]])
# Step 1 on the others, with bounds far outside the word.
seqs = [lambda: (1, 2, 3), lambda: 'abc', lambda: 'aé€', lambda: b'abc', lambda: bytearray(b'abc'),
        lambda: array('h', [1, 2, 3]), lambda: memoryview(b'abc')]
for make in seqs:
    x = make()
    table([lambda: list(x[a:b]) for a in (None, -(2**100), -(2**33), -W, 2**31, 2**100)
           for b in (None, 2**100, 2**33, W, -(2**31), -(2**100))])
# Stores and deletes with bounds beyond the word.
def stored(make, a, b, value):
    x = make()
    x[a:b] = value
    return list(x)
def deleted(make, a, b):
    x = make()
    del x[a:b]
    return list(x)
for make, value in [(lambda: [1, 2, 3], [9]), (lambda: bytearray(b'abc'), b'z'), (lambda: array('b', [1, 2, 3]), array('b', [9]))]:
    for a, b in [(2**100, None), (None, -(2**100)), (-(2**100), 2**100), (2**33, 2**33), (1, 2**40), (-(2**40), 1), (W, -W)]:
        table([lambda: stored(make, a, b, value), lambda: deleted(make, a, b) if isinstance(make(), list) else 0])
