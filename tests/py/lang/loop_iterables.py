# Loops over built-in iterables: dict views, enumerate, zip, reversed, ranges, shared iterators.
d = {"b": 2, "a": 1, "c": 3}
print(sorted(d), sorted(d.values()), sorted(d.items()))
for i, ch in enumerate("xyz", start=10):
    print(i, ch, end="; ")
print()
print(list(zip([1, 2, 3], "ab")), list(zip()), list(zip(range(2), range(5), "abc")))
print(list(reversed([1, 2, 3])), list(reversed("abc")), list(reversed(range(1, 10, 3))))
print(list(range(10, -1, -5)), list(range(-3)), range(0, 10, 2)[2], len(range(1, 100, 7)))
for k, v in sorted(d.items(), key=lambda kv: -kv[1]):
    print(k, v, end=" ")
print()
it = iter([1, 2, 3, 4])
for x in it:
    if x == 2:
        break
print(list(it))
print(sum(x * x for x in range(5)), list(map(str, range(3))), list(filter(None, [0, 1, "", "a"])))
matrix = [[1, 2, 3], [4, 5, 6]]
print([list(col) for col in zip(*matrix)], [sum(r) for r in matrix])
s = set()
for w in "to be or not to be".split():
    s.add(w)
print(sorted(s), len(s))
