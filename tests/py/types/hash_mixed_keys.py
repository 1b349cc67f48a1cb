# Hashed tables whose keys mix kinds that compare equal across kinds (ints,
# floats, bools, interned and built strs, tuples) while they grow, lose keys
# and fill deleted slots: every look-up agrees with the equality of Python.
def built(s):
    return "".join(list(s))  # a new object when the text is not interned

ints = list(range(0, 300, 3))
s = set(ints)
print(2.0 in s, 3.0 in s, True in s, 0.0 in s, (3,) in s, "3" in s)
s.add(1.5)
s.add(6.0)  # equal to 6: not added
print(len(s), 6 in s, 1.5 in s, 1 in s)
for i in ints[::2]:
    s.discard(i)
print(len(s), sum(1 for i in ints if i in s), sorted(x for x in s if x < 20))
for i in range(0, 300, 5):
    s.add(i)
print(len(s), sum(1 for i in range(300) if i in s))

d = {}
names = ["alpha", "beta", "gamma", "delta", "x", "y", "pos", "vel"] + ["k%d" % i for i in range(8)]
for n, name in enumerate(names * 3):
    d[built(name) if n % 2 else name] = n
d[3] = "three"
d[3.0] = "float three"
d[True] = "true"
d[(1, "a")] = "pair"
print(len(d), d[1], d[3], d[built("gamma")], d["delta"], d[(1, built("a"))])
for name in names[::2]:
    del d[built(name)]
print(sorted(k for k in d if isinstance(k, str)), "alpha" in d, built("beta") in d)
for i in range(200):
    d[i * 7] = i
print(len(d), d[built("beta")], d[21], d[21.0], sum(1 for i in range(200) if i * 7 in d))


class Point:
    def __init__(self, x, y):
        self.x = x
        self.y = y


p = Point(1, 2)
print(p.x, p.y, hasattr(p, "z"), getattr(p, built("y")))
p.z = 3
del p.x
print(hasattr(p, "x"), p.y, p.z, sorted(p.__dict__))
