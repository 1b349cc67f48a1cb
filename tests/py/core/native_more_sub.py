# Classes derived from tuple, float, list, int, dict, str and bytes: their
# own properties, methods and overridden special methods next to the native
# behaviour, as indexes, keys, sort items and operands.
def show(t, fn):
    try:
        print(t, "->", fn())
    except Exception as e:
        print(t, "->", type(e).__name__, e)
class P(tuple):
    @property
    def x(self):
        return self[0]

    def __eq__(self, o):
        return "custom eq"
p = P((1, 2))
show("tuple sub", lambda: (p, p.x, len(p), p[1], p + (3,), p == (1, 2), list(p)))
class F(float):
    def half(self):
        return self / 2
f = F(3.0)
show("float sub", lambda: (f, f.half(), f + 1, int(f), f > 2, round(f), -f, abs(F(-2.5)), str(f), "%.1f" % f))
class L(list):
    def __eq__(self, o):
        return True

    __hash__ = None
show("list eq", lambda: (L([1]) == [2], L() in [5], [5].count(L()), L([3]) != [3]))
class I(int):
    pass
show("int sub ops", lambda: (I(5) + I(6), I(2) ** 10, I(7) // I(2), I(3) & 1, I(1) << 40, sorted([I(3), 1, I(2)]), max(I(4), 9), I(5) == 5.0, divmod(I(7), I(2))))
show("int sub as index", lambda: ([10, 20, 30][I(2)], "abc"[I(1)], range(I(4))[I(-1)], (1, 2)[I(0)]))
class D(dict): pass
d = D(a=1)
d.extra = "attr"
show("dict sub attrs", lambda: (d.extra, d, len(d), d["a"], "extra" in d))
class S(str):
    def __len__(self):
        return 99
show("str len override", lambda: (len(S("ab")), S("ab") == "ab", S("ab") + "c"))
class B(bytes): pass
show("bytes sub", lambda: (B(b"ab"), B(b"ab")[0], B(b"ab") + b"c", len(B(b"xyz")), B(b"a") == b"a", b"-".join([B(b"x"), b"y"])))
