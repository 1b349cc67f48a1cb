# set and frozenset: methods, operators, in-place forms and their result
# types.
from _check import table
def s(x):
    return sorted(x) if isinstance(x, (set, frozenset)) else x
def mut(st, f):
    r = f(st)
    return s(r), s(st)
table([lambda: repr(set()), lambda: repr(frozenset()), lambda: repr({1}), lambda: repr(frozenset({1})),
       lambda: {1, 2} < {1, 2}, lambda: {1} < {1, 2}, lambda: {1, 2} <= {1, 2}, lambda: {1, 2} > {1}, lambda: {1} >= {1},
       lambda: {1, 2} == frozenset({1, 2}), lambda: {1} == [1], lambda: {1} | [2], lambda: s({1}.union([2])),
       lambda: s({1, 2} & {2, 3}), lambda: s({1, 2} | {2, 3}), lambda: s({1, 2} ^ {2, 3}), lambda: s({1, 2} - {2, 3}),
       lambda: type(frozenset({1}) | {2}).__name__,
       lambda: type(frozenset({1}) - {2}).__name__, lambda: s({1, 2}.difference({1}, {2})),
       lambda: s({1, 2, 3}.difference()), lambda: mut(set(), lambda x: x.pop()), lambda: mut({1}, lambda x: x.remove(2)),
       lambda: mut({1}, lambda x: x.discard(2)), lambda: mut({1}, lambda x: x.add(1)), lambda: mut({1}, lambda x: x.add(2)),
       lambda: mut({1, 2}, lambda x: x.remove(1)), lambda: mut({1}, lambda x: x.pop()), lambda: mut({1, 2}, lambda x: x.clear()),
       lambda: mut({1, 2}, lambda x: x.update([3], (4, 5))), lambda: mut({1, 2}, lambda x: x.difference_update([1], {2})),
       lambda: mut({1, 2}, lambda x: x.intersection_update([2, 3])), lambda: mut({1, 2}, lambda x: x.symmetric_difference_update([2, 3])),
       lambda: s({1, 2}.symmetric_difference([2, 3])), lambda: hash(frozenset({1, 2})) == hash(frozenset({2, 1})),
       lambda: hash({1}), lambda: {1, 2}.issubset([1, 2, 3]), lambda: {1, 2}.issuperset([1]), lambda: {1}.isdisjoint(iter([2, 3])),
       lambda: {1}.isdisjoint([1]), lambda: {[]}, lambda: s(set('abca')), lambda: s(frozenset(range(5))), lambda: len({1, 1, 2}),
       lambda: 1 in {1}, lambda: [] in {1}, lambda: s({1, 1.0, True}), lambda: s({x % 3 for x in range(10)}),
       lambda: frozenset({1}).add(2), lambda: s(set(frozenset({4}))), lambda: s(frozenset({1}).copy()),
       lambda: s({1, 2}.copy()), lambda: {frozenset({1}): 'k'}[frozenset([1])], lambda: bool(set())])
a = {1, 2}
b = a
a |= {3}
a -= {1}
a &= {2, 3, 4}
a ^= {9}
print(s(a), a is b, s(b))
f = frozenset({1})
g = f
f |= {2}
print(s(f), s(g), f is g)
big = set(range(300))
for i in range(0, 300, 2):
    big.discard(i)
print(len(big), sum(big), min(big), max(big))
