# Tuples as records: sorting by fields, unpacking, nested equality, hashing as keys.
records = [(i % 5, -i, 'n%d' % (i % 7)) for i in range(40)]
by_key = {}
for r in records:
    by_key.setdefault(r[0], []).append(r)
print(sorted(by_key), [len(by_key[k]) for k in sorted(by_key)])
print(sorted(records)[:5], max(records), min(records, key=lambda r: (r[2], r[1])))
print(sorted(records, key=lambda r: r[2])[0][2], sorted(set(r[2] for r in records)))
pairs = {(a, b): a * b for a in range(4) for b in range(4)}
print(pairs[(2, 3)], (3, 2) in pairs, len(pairs), sorted(k for k, v in pairs.items() if v == 0))
nested = ((1, (2, (3, (4,)))), [5])
print(nested[0][1][1][1][0], nested == ((1, (2, (3, (4,)))), [5]), len(str(nested)))
a, (b, (c, d)) = 1, (2, (3, 4))
print(a + b + c + d, tuple(zip((1, 2, 3), 'abc')), tuple(enumerate('xy')), tuple(map(abs, (-1, -2))))
print((1, 2, 3)[1:], (1, 2, 3)[:-1], (1,) * 3 + (2,) * 2, ((),) * 2, tuple(range(0)), (1, 2) + ())
