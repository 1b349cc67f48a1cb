# Classes derived from bytearray, bytes, array, deque, OrderedDict,
# frozenset and set: their native methods, operators, conversions and
# buffers act on the native part.
import collections, array


def show(t, fn):
    try:
        print(t, "->", fn())
    except Exception as e:
        print(t, "->", type(e).__name__, e)


class BA(bytearray):
    pass


class BY(bytes):
    pass


class A(array.array):
    pass


class DQ(collections.deque):
    pass


class OD(collections.OrderedDict):
    pass


class FS(frozenset):
    pass


class S(set):
    pass


ba = BA(b"abc")
show("memoryview", lambda: bytes(memoryview(ba)[1:]))
show("bytes(BA)", lambda: bytes(ba))
show("bytes(BY)", lambda: bytes(BY(b"xy")))
show("from_bytes", lambda: int.from_bytes(BY(b"\x01\x00"), "little"))
show("BA ops", lambda: (ba + b"d", ba * 2, ba[0], ba.find(b"c"), ba.decode(), len(ba)))
show("BA append", lambda: bytes((ba.append(100), ba)[1]))
show("BY decode", lambda: BY(b"hi").decode() + BY(b"!").hex())
a = A("i", [1, 2])
show("array", lambda: (list(a), a[0], len(a), a.append(3), list(a), sum(a), bytes(a)[:4]))
d = DQ([], 3)
show("deque", lambda: (d.append(1), d.append(2), d.popleft(), len(d), list(d)))
od = OD()
od["b"] = 1
od["a"] = 2
show("OD", lambda: (list(od), od.popitem(), list(od.keys())))
show("FS", lambda: (sorted(FS([3, 1])), sorted(FS([1]) | {2}), 1 in FS([1]), hash(FS([1])) == hash(frozenset([1]))))
s = S([1])
show("S", lambda: (s.add(2), sorted(s), s - {1}, s & {2}, s.issubset({1, 2, 3}), len(s)))
show("percent", lambda: "%s %s" % (BY(b"q"), bytes(ba)))
show("join BY", lambda: b"".join([BY(b"a"), BA(b"b")]))
show("BA in", lambda: (b"b" in ba, BA(b"b") in b"abc"))
show("compare", lambda: (BA(b"a") == b"a", BY(b"a") < b"b", BA(b"a") < BA(b"b")))
