# __call__ on instances (not on the class), hash rules (default identity,
# __hash__ defined, __eq__ without __hash__ making a class unhashable, a
# subclass restoring it), and the default __eq__/__ne__: identity, and !=
# as the negation of __eq__ when only __eq__ is defined.
class Adder:
    def __init__(self, n):
        self.n = n

    def __call__(self, x, *more, scale=1):
        return (self.n + x + sum(more)) * scale


add = Adder(10)
print(add(1), add(1, 2, 3), add(1, scale=2), callable(add), callable(Adder), callable(object()))


class Plain:
    pass


class Key:
    def __init__(self, k):
        self.k = k

    def __eq__(self, o):
        return isinstance(o, Key) and self.k == o.k

    def __hash__(self):
        return hash(self.k)


class EqOnly:
    def __eq__(self, o):
        return True


class Rehashed(EqOnly):
    def __hash__(self):
        return 1


p = Plain()
print(hash(p) == hash(p), p == p, p != p, p == Plain(), p != Plain())
d = {Key(1): "one", Key("a"): "a"}
print(d[Key(1)], Key("a") in d, Key(2) in d, len({Key(1), Key(1), Key(2)}), Key(1) != Key(1), Key(1) != Key(2))
for o in (EqOnly(), Rehashed()):
    try:
        print(type(o).__name__, hash(o), o == 5, o != 5)
    except TypeError:
        print(type(o).__name__, "unhashable", o == 5, o != 5)


class BigHash:
    def __hash__(self):
        return 2 ** 40 + 7


print(hash(BigHash()) == hash(BigHash()), {BigHash(): 1} != {})
