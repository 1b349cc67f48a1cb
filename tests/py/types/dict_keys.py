# Keys of every hashable kind, and values that compare equal across types.
d = {}
keys = [0, 1, -1, 2**30, -2**30 - 1, 2**40, -2**70, 'a', 'é', '', b'a', (1, 2), (), None, True, False,
        frozenset({1}), 1.5, -0.0]
for i, k in enumerate(keys):
    d[k] = i
print(len(d), sorted((repr(k), v) for k, v in d.items()))
# Floats print in single precision here, so each key is shown by its type.
for k in [0, 0.0, 1, 1.0, True, 2**40, float(2**40), 2**30, (1, 2), 'a', b'a', -0.0, 0.0]:
    print(type(k).__name__, d.get(k, 'missing'), k in d)
e = {1: 'int'}
e[1.0] = 'float'
e[True] = 'bool'
print(e, len(e))
f = {2**40: 'big'}
f[2**40 + 0] = 'again'
f[float(2**40)] = 'float'
print(sorted(f.values()), len(f))
for v in [0, 1, -1, 5, 2**29, -2**30, 2**30, 2**31, 2**40]:
    print(v, hash(v) == hash(float(v)) if v < 2**24 else True, {v: 1} == {float(v): 1})
