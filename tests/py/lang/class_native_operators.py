# Operators between instances of classes derived from built-in types, and
# between such an instance and a built-in value on either side.
class I(int):
    pass


class S(str):
    pass


class T(tuple):
    pass


class L(list):
    pass


class F(float):
    pass


a, b = I(3), I(4)
print(a + b, a * b, a < b, a == I(3), a != b, 1 + b, b - 1, 10 - b, 2 ** b, 7 // b, 1 << a, b % 3, 11 % b)
print(S("a") + S("b"), S("a") == S("a"), S("a") < S("b"), "x" + S("y"), S("a") in S("abc"), S("ab") * 2)
print(T((1,)) + T((2,)), T((1,)) == T((1,)), (0,) + T((1,)), T((1, 2)) < T((1, 3)))
print(L([1]) + L([2]), L([1]) == L([1]), [0] + L([1]), 2 * L([5]))
f = F(2.5)
print(f * f, f + f, 1.0 + f, f - 1, 3 - f, f < F(3.0), 5 / F(2.0))
print(sorted([I(5), 2, I(1), 3]), max(S("b"), "a", S("c")), sum([I(1), I(2), 3]), 2 < I(5), "a" < S("b"))
print(float(I(3)), int(S("12")), float(S("2.5")), str(F(1.5)), round(F(2.5)), bool(F(0.0)), abs(F(-1.5)), int(F(2.7)))


# An in-place operator the class does not give falls back to the plain one it does give, before the native base's.
class Plain(int):
    def __add__(self, other):
        return ("add", int(self), other)

    def __lshift__(self, other):
        return "lshift"


class OnlyInPlace(list):
    def __iadd__(self, other):
        self.append(("iadd", other))
        return self


class Grand(Plain):
    pass


class Names(list):
    def __mul__(self, n):
        return "mul"


for x, y in ((Plain(3), 2), (Grand(4), 5)):
    x += y
    print(x)
p = Plain(1)
p <<= 3
p2 = Plain(6)
p2 -= 1
print(p, p2, type(p2).__name__)
o = OnlyInPlace([1])
o += [2]
print(o, type(o).__name__)
n = Names([1])
n *= 3
m = Names([1])
m += [2]
print(n, m, type(m).__name__)
