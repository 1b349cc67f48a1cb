# Results that once went wrong at the edges of the number representations.
print(int(-1e-40) ** 0 == 1, int(-1e-40), int(-0.0), int(0.5), int(-0.99))
print(abs(1e20 + 0j) == 1e20, abs(-1e20 + 0j) == 1e20, abs(1e20j) == 1e20, abs(3 + 4j) == 5.0, abs(0j))
d = {}
for v in [0, 1, -1, 7, -3, 2**20, 2**29, -2**30, 2**30, 2**40, -2**40]:
    d[v] = 'int'
    d[float(v)] = 'float'
print(len(d), sorted(d.values()).count('float'))
for v in [0, 1, -1, 2**29, -2**30, 2**30, 2**40]:
    print(hash(v) == hash(float(v)), {v: 1}.get(float(v)), {float(v): 2}.get(v), float(v) in {v}, v in {float(v)})
print(hash(True) == hash(1) == hash(1.0), {True: 'a', 1: 'b', 1.0: 'c'})
