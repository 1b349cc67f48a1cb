# __eq__ and __hash__: equality, set and dict membership, unhashable classes.
class Key:
    def __init__(self, k):
        self.k = k

    def __eq__(self, other):
        return isinstance(other, Key) and self.k == other.k

    def __hash__(self):
        return hash(self.k)


a, b, c = Key(1), Key(1), Key(2)
print(a == b, a != b, a == c, a is b, a == 1)
s = {a, b, c}
print(len(s), Key(2) in s, Key(3) in s)
d = {a: "one"}
print(d[b], d.get(Key(5), "missing"))


class EqOnly:
    def __init__(self, v):
        self.v = v

    def __eq__(self, other):
        return self.v == other.v


try:
    hash(EqOnly(1))
    print("hashable")
except TypeError:
    print("unhashable")
print(EqOnly(1) == EqOnly(1), EqOnly(1) != EqOnly(2))


class Plain:
    pass


p = Plain()
print(p == p, p == Plain(), hash(p) == hash(p), len({p, p, Plain()}))
print([Key(1), Key(2)].index(Key(2)), Key(1) in [Key(0), Key(1)])
