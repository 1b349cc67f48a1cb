# Dict views follow their dict live; listings are sorted since table order is
# not insertion order.
from _check import table
d = {i: str(i) for i in range(6)}
k, v, it = d.keys(), d.values(), d.items()
print(len(k), len(v), len(it), sorted(k), sorted(v), sorted(it), 3 in k, 9 in k, '3' in v, (3, '3') in list(it))
d[10] = 'ten'
del d[0]
print(len(k), sorted(k), sorted(v), bool(k), bool({}.keys()))
print(sorted(x * 2 for x in d), sorted(d.keys()) == sorted(d), sum(k), list(map(len, sorted(v))))
e = {}
print(list(e.keys()), list(e.values()), list(e.items()), repr(e.keys()), repr(e.items()))
one = {'a': 1}
print(one.keys(), one.values(), one.items(), str(one.keys()))
table([lambda: hash({}.values()) is not None, lambda: hash({}.keys()), lambda: {}.keys()[0], lambda: len(one.items()),
       lambda: [a for a, b in one.items()], lambda: dict(one.items()), lambda: list(zip(one.keys(), one.values())),
       lambda: sorted({1: 'b', 0: 'a'}.items(), key=lambda kv: kv[1])])
big = {}
for i in range(100):
    big['k%d' % i] = i
for i in range(0, 100, 2):
    del big['k%d' % i]
print(len(big), sum(big.values()), sorted(big)[:3], min(big.values()), max(big.items(), key=lambda kv: kv[1]))
