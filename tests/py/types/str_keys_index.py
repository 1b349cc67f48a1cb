# Big string-keyed dicts (hundreds of keys, so every key shares one of 255
# home slots) through the paths that add, remove or copy keys behind a
# look-up's back: other kinds of keys joining them, popitem, copies, churn
# that leaves many deleted slots, instance members and exec'd globals.


class S(str):
    pass


class Eq:
    def __init__(self, text):
        self.text = text

    def __hash__(self):
        return hash(self.text)

    def __eq__(self, other):
        return other == self.text


def name(i):
    return "k" + str(i)


def check(d, present, absent):
    return all(d[k] == v for k, v in present.items()) and not any(k in d for k in absent)


def fill(n):
    return {name(i): i for i in range(n)}


# Keys of other kinds join a big str-keyed dict; str keys stay found.
joiners = [
    ("small int", 7, "int"),
    ("big int", 1 << 40, "big"),
    ("float", 2.5, "float"),
    ("tuple", ("k3", 1), "tuple"),
    ("bytes", b"k5", "bytes"),
    ("str subclass", S("sub"), "subclass"),
    ("object with str equality", Eq("eqtext"), "eq"),
]
for label, key, value in joiners:
    d = fill(400)
    d[key] = value
    for i in range(400, 700):  # grows past a rehash with the key inside
        d[name(i)] = i
    ok = check(d, {name(i): i for i in range(700)}, [name(i) for i in range(700, 900)])
    print(label, len(d), d[key], ok, "sub" in d, "eqtext" in d)
    del d[key]
    d["sub"] = "plain"
    print(label, len(d), d["sub"], d[S("sub")], check(d, {name(i): i for i in range(0, 700, 7)}, ["k-1"]))

# A str subclass key equal to a str key is the same key.
d = fill(300)
d[S("k5")] = "replaced"
print(len(d), d["k5"], type(list(k for k in d if k == "k5")[0]).__name__)

# popitem empties slots without a look-up; what is left stays found.
d = fill(500)
taken = {}
for _ in range(120):
    k, v = d.popitem()
    taken[k] = v
print(len(d), len(taken), all(taken[k] == int(k[1:]) for k in taken), check(d, {k: d[k] for k in list(d)[:50]}, list(taken)))
for k in taken:
    d[k] = -1
print(len(d), sum(1 for k in taken if d[k] == -1))

# Churn: many removals and additions between growths leave deleted slots and
# stale index entries behind.
d = fill(380)
live = dict(d)
for r in range(30):
    for i in range(r, 380, 5):
        k = name(i)
        if k in live:
            del d[k]
            del live[k]
        else:
            d[k] = r
            live[k] = r
    for i in range(1000 + r * 7, 1000 + r * 7 + 7):
        d[name(i)] = i
        live[name(i)] = i
print(len(d), len(live), check(d, live, ["k-1", "k999"]), sorted(d) == sorted(live))
for k in list(live)[::2]:
    assert d.pop(k) == live.pop(k)
print(len(d), check(d, live, []), sum(d.values()) == sum(live.values()))

# Copies are independent and complete.
del live, taken
d = fill(300)
c = d.copy()
c["new"] = 1
del c["k1"]
d["other"] = 2
print(len(d), len(c), "new" in d, "k1" in d, "k1" in c, "other" in c, check(c, {name(i): i for i in range(2, 300)}, []))
print(dict(d) == d, dict(d.items()) == d, sorted(dict.fromkeys(d)) == sorted(d))

del c

# Interned keys (names in code) and str objects of the same text in one dict.
g = {}
exec("".join("v%d = %d\n" % (i, i) for i in range(300)), g)
made = ["v" + str(i) for i in range(300)]
print(all(g[k] == i for i, k in enumerate(made)), "v300" in g, g["v123"])
for k in made[::3]:
    del g[k]
print(sum(1 for k in made if k in g), [k in g for k in ("v0", "v1", "v2", "v3")])

# Instance members past the index threshold, and their dict view.
class Bag:
    pass


b = Bag()
for i in range(330):
    setattr(b, name(i), i)
print(getattr(b, "k329"), getattr(b, name(17)), hasattr(b, "k330"), len(b.__dict__), b.__dict__["k200"])
for i in range(0, 330, 2):
    delattr(b, name(i))
print(hasattr(b, "k2"), getattr(b, "k3"), len(b.__dict__))

del b, g, d

# Non-ASCII and long texts, hash() values unchanged by where a key sits.
u = {}
for i in range(200):
    u["ключ" + str(i)] = i
    u["x" * 30 + str(i)] = -i
print(len(u), u["ключ" + "199"], u["x" * 30 + "0"], ("ключ" + "200") in u)
print(all(hash(k) == hash("".join(list(k))) for k in u))
