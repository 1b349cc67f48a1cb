# Unpacking from any iterable: dicts, sets, generators, ranges, strings.
k1, k2 = sorted({"b": 1, "a": 2})
print(k1, k2)
lo, hi = sorted({5, 1})
print(lo, hi)
g1, g2, g3 = (i * i for i in range(3))
print(g1, g2, g3)
r1, *rs = range(4)
print(r1, rs)
a = b = c = []
a.append(1)
print(b, c is a)
x, y = y, x = 1, 2
print(x, y)
(p, q), r = "ab", "c"
print(p, q, r)
for (i, j), k in [((1, 2), 3)]:
    print(i + j + k)
pairs = [(1, "one"), (2, "two")]
nums, names = zip(*pairs)
print(nums, names)
d = dict(pairs)
for key, value in sorted(d.items()):
    print(key, value)
first, *_, last = "sequence"
print(first, last)
