# Sorts and comparisons of the pairs the sort and the runtime order without a
# method call (small ints, exact strs, exact tuples with small-int heads),
# beside subclasses whose own __lt__ must still decide.
class S(str):
    def __lt__(self, other):
        return len(self) < len(other)


class T(tuple):
    def __lt__(self, other):
        return self[-1] < other[-1]


class I(int):
    def __lt__(self, other):
        return int(self) > int(other)


words = ["pear", "fig", "apple", "kiwi", "banana", "é", "ab", "a", "", "z" * 7]
print(sorted(words), sorted(words, reverse=True))
print(sorted(S(w) for w in ["ccc", "a", "bbbb", "dd"]), sorted(I(v) for v in [3, -1, 7, 0]))
print(sorted(T(t) for t in [(1, 9), (2, 3), (0, 5)]), sorted([T((1, 2)), T((0, 3))], reverse=True))
tuples = [(1, 2.5), (1, 2), (0, 3), (1, 2, 0), (1,), (2**40, 1), (2**40, 0), (1, True), (-5, "x"), (1, 1.5)]
print(sorted(tuples[:8]), sorted(tuples[:8], reverse=True))
for a in tuples:
    print([(a < b, a <= b, a == b, a >= b, a > b) for b in tuples if type(a[-1]) is not str or a is b])
ints = [(i * 7919) % 101 - 50 for i in range(60)] + [2**30 - 1, -(2**30), 2**31]
print(sorted(ints)[:6], sorted(ints, reverse=True)[:6], sorted(ints, key=lambda x: -x)[:4])
print([-x for x in (0, 1, -1, 2**30 - 1, -(2**30), -(2**30) + 1)], max(ints), min(ints))
