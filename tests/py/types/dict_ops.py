# dict construction, lookup methods, updates, equality, views and deletions
# over growth.
from _check import table
# Table order is not insertion order here, so every listing is sorted.
def items(d):
    return sorted(d.items())
def mut(d, f):
    r = f(d)
    return r, items(d)
table([lambda: items(dict(a=1)), lambda: dict(a=1) == {'a': 1}, lambda: items(dict([(1, 2)], x=3)),
       lambda: dict([(1, 2, 3)]), lambda: dict({1: 2}, {3: 4}), lambda: items(dict({1: 2})), lambda: items(dict(zip('ab', (1, 2)))),
       lambda: dict(1), lambda: mut({}, lambda d: d.popitem()), lambda: mut({1: 2}, lambda d: d.popitem()),
       lambda: mut({}, lambda d: d.pop(1)), lambda: mut({}, lambda d: d.pop(1, 5)), lambda: mut({1: 2}, lambda d: d.pop(1)),
       lambda: mut({}, lambda d: d.setdefault(1)), lambda: mut({1: 3}, lambda d: d.setdefault(1, 4)),
       lambda: mut({1: 2}, lambda d: d.get(1)), lambda: mut({}, lambda d: d.get(1)), lambda: mut({}, lambda d: d.get(1, 'x')),
       lambda: mut({1: 2}, lambda d: d.update({3: 4})), lambda: mut({1: 2}, lambda d: d.update([(1, 5)], z=0)),
       lambda: mut({1: 2}, lambda d: d.update([(1, 2, 3)])), lambda: mut({1: 2}, lambda d: d.clear()),
       lambda: items({1: 2}.copy()), lambda: items(dict.fromkeys('abc')), lambda: items(dict.fromkeys([1, 2], 0)),
       lambda: {1: 2} == {1: 2}, lambda: {'a': 1, 'b': 2} == {'b': 2, 'a': 1}, lambda: {1: 2} == {1: 3},
       lambda: {1: 2} == {1: 2, 3: 4}, lambda: {} == [], lambda: {1: 2} != {1: 2}, lambda: items({1: 2} | {3: 4}),
       lambda: items({1: 2} | {1: 4}), lambda: 1 in {1: 2}, lambda: 2 in {1: 2}, lambda: {1: 2}[1], lambda: {1: 2}[2],
       lambda: {1: 2}[[]], lambda: {[]: 1}, lambda: hash({}), lambda: len({1: 2, 3: 4}), lambda: bool({}),
       lambda: sorted({1: 2, 3: 4}.keys()), lambda: sorted({1: 2, 3: 4}.values()), lambda: sorted({1: 2, 3: 4}.items()),
       lambda: 2 in {1: 2}.values(), lambda: 1 in {1: 2}.keys(), lambda: len({1: 2}.items()), lambda: repr({}.keys()),
       lambda: repr({}.values()), lambda: repr({}.items()), lambda: repr({1: 'a'}), lambda: str({'k': [1]}),
       lambda: sorted(k for k in {'x': 1, 'y': 2}), lambda: list({}), lambda: {1: 2}.pop(), lambda: {}.get()])
d = {}
d |= {1: 2}
d |= [(5, 6)]
print(items(d))
d = {}
for i in range(200):
    d[i] = i * i
for i in range(0, 200, 3):
    del d[i]
print(len(d), sum(d), sum(d.values()), d[199], 3 in d, 4 in d)
for i in range(0, 200, 3):
    d[i] = -i
print(len(d), d[3], sum(d.values()))
def delete(d, k):
    del d[k]
    return items(d)
table([lambda: delete({1: 2}, 1), lambda: delete({1: 2}, 2)])
