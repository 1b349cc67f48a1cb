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
