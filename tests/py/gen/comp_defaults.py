# Comprehensions in default values, class bodies and lambdas.
def f(a=[x * 2 for x in range(3)], b={k: k for k in "ab"}):
    return a, sorted(b)


print(f())
SCALE = 10


class Table:
    SCALE = 2
    rows = [r * SCALE for r in range(3)]
    pairs = {c: ord(c) for c in "xy"}


print(Table.rows, sorted(Table.pairs.items()))
make = lambda n: [i for i in range(n) if i % 2]
print(make(7), (lambda: {v for v in "aab"})() == {"a", "b"})
matrix = [[1, 2, 3], [4, 5, 6]]
print([[row[i] for row in matrix] for i in range(3)])
print([x for x in [y for y in range(10) if y % 3 == 0] if x])
