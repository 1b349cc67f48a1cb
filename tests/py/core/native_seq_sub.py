# Instances of classes derived from tuple and list where the built-in
# sequences are taken: star arguments, unpacking, concatenation, sorting,
# iteration, joining, membership and hashing.
class T(tuple):
    pass


class L(list):
    pass


def show(t, fn):
    try:
        print(t, "->", fn())
    except Exception as e:
        print(t, "->", type(e).__name__, e)


show("star", lambda: (lambda *a: a)(*T((1, 2)), *L([3])))
show("percent list", lambda: "%s" % L([1, 2]))
show("dict", lambda: dict(T(((1, 2),))))
show("unpack", lambda: (lambda: [a for a, b in [T((1, 2))]])())
a, b = T((5, 6)); print(a, b)
c, *d = L([1, 2, 3]); print(c, d)
show("tuple()", lambda: tuple(T((1, 2))))
show("list + L", lambda: [0] + L([1]))
show("L + list", lambda: L([1]) + [2])
show("T + tuple", lambda: T((1,)) + (2,))
show("tuple + T", lambda: (0,) + T((1,)))
show("sorted T", lambda: sorted(T((3, 1, 2))))
show("min T", lambda: min(T((3, 1, 2))))
show("zip", lambda: list(zip(T((1, 2)), L([3, 4]))))
show("str.join T", lambda: "-".join(T(("a", "b"))))
show("in T", lambda: 2 in T((1, 2)))
show("set(T)", lambda: sorted(set(T((1, 1, 2)))))
show("bytes(L)", lambda: bytes(L([65, 66])))
show("range slice", lambda: list(range(5))[T((1,))[0]:])
show("enumerate", lambda: list(enumerate(L("ab"))))
show("hash T", lambda: hash(T((1, 2))) == hash((1, 2)))
show("max key", lambda: max(L([1, 5, 3]), key=lambda v: -v))
show("str(T)", lambda: str(T((1,))) + repr(L([2])))
