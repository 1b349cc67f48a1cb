# Every operator and method over pairs of sets, results sorted.
SETS = [set(), {1}, {1, 2}, {2, 3}, {1, 2, 3}, set(range(10)), {-1, 'a', (1, 2)}, {2**40, 2**40 + 1}]
def s(x):
    return sorted(x, key=repr) if isinstance(x, (set, frozenset)) else x
for a in SETS:
    for b in SETS:
        fa = frozenset(a)
        print(s(a), s(b), s(a | b), s(a & b), s(a - b), s(a ^ b), a < b, a <= b, a == b, a != b, a > b, a >= b,
              a.isdisjoint(b), a.issubset(b), a.issuperset(b), s(a.union(b)), s(a.intersection(b)), s(a.difference(b)),
              s(a.symmetric_difference(b)), s(fa | b), fa == a, type(fa - b).__name__)
        c = set(a)
        c |= b
        d = set(a)
        d &= b
        e = set(a)
        e -= b
        f = set(a)
        f ^= b
        print(s(c), s(d), s(e), s(f), len(c) + len(d) == len(a) + len(b))
