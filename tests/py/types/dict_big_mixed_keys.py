# Big dicts (hundreds of slots) of keys of every kind side by side: str
# objects, interned names, small and big ints, floats equal to ints, tuples
# and instances with their own equality; found through equal keys of other
# representations, after deletions that leave holes, popitem, copies, clear
# and regrowth, and with keys whose 8-bit hashes collide.


class Key:
    """Equal to its own kind only, hashed as the number it holds."""

    def __eq__(self, other):
        return type(other) is Key and other.n == self.n

    __hash__ = lambda self: self.n


def key(n):
    k = Key()
    k.n = n
    return k


def text(i):
    return "k" + str(i)


d = {}
for i in range(300):
    d[text(i)] = i
for i in range(0, 300, 7):
    d[i] = -i
d["k3"] = "literal"
d[2.0 ** 40] = "float"
d[(1, "k5")] = "tuple"
for i in range(0, 300, 11):
    d[key(i)] = ("key", i)
print(len(d), d["k3"], d[text(3)], d[0], d[7.0], d[2 ** 40], d[(1, text(5))], d[key(11)])
print(sum(1 for i in range(600) if text(i) in d), sum(1 for i in range(600) if i in d),
      sum(1 for i in range(300) if key(i) in d), 3.5 in d, "k" in d, text(300) in d)

# Holes: delete runs and scattered keys, then look everything up again.
for i in range(0, 300, 3):
    del d[text(i)]
for i in range(40, 120):
    d.pop(text(i), None)
print(len(d), [text(i) in d for i in range(12)], sum(v for k, v in d.items() if isinstance(k, str) and type(v) is int))
for i in range(0, 300, 6):
    d[text(i)] = i * 2
print(len(d), sum(d.get(text(i), 0) for i in range(300)), d.get(text(1)), d.get(text(3)))

# popitem takes from the table without the usual removal; what is left stays found.
e = {text(i): i for i in range(260)}
taken = [e.popitem()[0] for _ in range(30)]
print(len(e), sorted(taken) == sorted(set(taken)), all(e[text(i)] == i for i in range(260) if text(i) not in taken),
      any(k in e for k in taken))
for k in taken:
    e[k] = "back"
print(len(e), sum(1 for k in taken if e[k] == "back"))

# Copies keep every key findable, and so do their own changes.
c = dict(e)
c2 = e.copy()
del c[text(5)]
c2[text(999)] = 1
print(len(c), len(c2), text(5) in c, text(5) in e, text(999) in c2, text(999) in e,
      all(c2[k] == e[k] for k in e))

# Cleared and refilled, then grown through several sizes.
e.clear()
print(len(e), text(1) in e)
for i in range(1000):
    e[text(i)] = i
    if i % 97 == 0:
        print(i, all(e[text(j)] == j for j in range(0, i + 1, 13)), text(i + 1) in e)

# Equal texts from slicing, joining and formatting are the same keys.
names = {("node%d" % i): i for i in range(400)}
print(names["node" + "17"], names["".join(["no", "de", "399"])], names["xnode5"[1:]], names.get("node400"))

# Sets of the same keys agree with the dict's keys.
s = set(names)
print(len(s), "node3" in s, len(s & set(text(i) for i in range(10))), len(s - set(names)))

# Interned names (made by the compiler) found by str objects of the same
# text and by literals, in a namespace big enough for the long walk.
ns = {}
exec(";".join("v%d = %d" % (i, i) for i in range(300)), ns)
print(sum(ns["v" + str(i)] for i in range(300)), ns["v7"], ns["v299"], "v300" in ns, ("v" + "300") in ns)
ns["v" + "12"] = "object key"
ns[12] = "int key"
print(ns["v12"], ns[12], len([k for k in ns if k != "__builtins__"]))
