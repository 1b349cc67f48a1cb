# Conditional expressions and short-circuit boolean operators.
def f(n):
    return "neg" if n < 0 else "zero" if n == 0 else "pos"


print([f(n) for n in (-3, 0, 8)])
calls = []


def t(v):
    calls.append(v)
    return v


print(t(0) and t(1), calls)
calls.clear()
print(t(2) and t(3), calls)
calls.clear()
print(t(0) or t(""), calls)
calls.clear()
print(t(4) or t(5), calls)
print(None or [] or "last", 1 and 2 and 3, 0 and 1 / 0, [] or {} or 0)
print(not 0, not [1], not None, not "")
x = 5
print("in range" if 0 < x < 10 else "out")
y = [] if x > 100 else [x] * 2
print(y)
print((lambda v: v or "default")(""), (lambda v: v or "default")("given"))
z = x > 3 and "big" or "small"
print(z)
