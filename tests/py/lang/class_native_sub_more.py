# Subclasses of list, dict and tuple: overridden methods calling the native ones through super().
class TypedList(list):
    def __init__(self, kind, items=()):
        super().__init__()
        self.kind = kind
        for it in items:
            self.append(it)
    def append(self, x):
        if not isinstance(x, self.kind):
            raise TypeError("wrong kind")
        super().append(x)
t = TypedList(int, [3, 1, 2])
print(t, len(t), t[0], t[-1], 2 in t, list(t), sorted(t), t.kind)
try:
    t.append("x")
except TypeError as e:
    print("refused", e)
t.sort()
print(t, t == [1, 2, 3], t + [4], isinstance(t, list))
class Default(dict):
    def __init__(self, default):
        super().__init__()
        self.default = default
    def get2(self, k):
        return self[k] if k in self else self.default
d = Default(0)
d["a"] = 1
print(d.get2("a"), d.get2("b"), len(d), sorted(d.keys()), d)
class Pair(tuple):
    def swap(self):
        return Pair((self[1], self[0]))
p = Pair((1, 2))
print(p, p.swap(), p[0], len(p), p == (1, 2))
class Counter(dict):
    def add(self, k):
        self[k] = self.get(k, 0) + 1
        return self
c = Counter().add("x").add("y").add("x")
print(sorted(c.items()))
