# Special methods: hashing, subscription with slices and tuples, len, str, repr, call, powers.
class P:
    def __init__(self, x): self.x = x
    def __hash__(self): return self.x
    def __eq__(self, o): return self.x == o.x
print(len({P(1), P(1), P(2)}), hash(P(5)))
class H:
    def __hash__(self): return 2**40 + 7
print(hash(H()) == hash(H()))
class G:
    def __getitem__(self, k): return k
g = G()
print(g[1:2], g["a"], g[1, 2], g[...])
class St:
    def __setitem__(self, k, v): print("set", k, v)
    def __delitem__(self, k): print("del", k)
s = St(); s[0] = 1; s[1:3] = [2]; del s["k"]
class L:
    def __len__(self): return 5
print(len(L()), bool(L()))
class Cmp:
    def __init__(self, v): self.v = v
    def __le__(self, o): return self.v <= o.v
    def __ge__(self, o): return self.v >= o.v
print(Cmp(1) <= Cmp(2), Cmp(1) >= Cmp(2))
class Str:
    def __str__(self): return "S"
print(str(Str()), "%s" % Str(), "{}".format(Str()))
class R:
    def __repr__(self): return "R!"
print(str(R()), "%r" % R(), f"{R()!r}")
class Bool:
    def __bool__(self): return True
    def __len__(self): return 0
print(bool(Bool()))
class Eq:
    def __eq__(self, o): return "truthy"
print(Eq() == 1, Eq() != 1)
class Cont:
    def __contains__(self, x): return 1
print(3 in Cont(), 3 not in Cont())
class Call:
    def __call__(self, *a, **k): return a, sorted(k)
print(Call()(1, b=2))
class Mod:
    def __mod__(self, o): return "mod"
print(Mod() % 3)
class DM:
    def __divmod__(self, o): return (1, 2)
try:
    print(divmod(DM(), 5))
except TypeError: print("no divmod")
class Pow:
    def __pow__(self, o): return "pow%s" % o
print(Pow() ** 2, pow(Pow(), 3))
