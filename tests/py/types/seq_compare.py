# Ordering and equality between sequences of every kind and length.
def cmp(a, b):
    try:
        return (a < b, a <= b, a == b, a != b, a > b, a >= b)
    except TypeError:
        return ('TypeError', a == b)


SEQS = [[], [0], [1], [1, 2], [1, 2, 0], [2], [1, 3], [[1]], [1.5], [2**40]]
for a in SEQS:
    print([cmp(a, b) for b in SEQS])
    print([cmp(tuple(a), tuple(b)) for b in SEQS], a == tuple(a), tuple(a) == a)
STRS = ['', 'a', 'ab', 'abc', 'b', 'B', 'é', 'ä', 'aé', '\x00', 'z' * 5]
for x in STRS:
    print([(x < y, x == y, x >= y) for y in STRS])
    bx = x.encode()
    print([(bx < y.encode(), bx == y.encode(), bx > y.encode()) for y in STRS])
print(max(STRS), min(STRS), sorted(STRS), sorted(s.encode() for s in STRS))
print(sorted(SEQS[:7]), max(SEQS[:7]), min([(1, 'b'), (1, 'a'), (0, 'z', 0)]))
