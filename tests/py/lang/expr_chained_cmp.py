# Chained comparisons evaluate each operand once and stop early.
calls = []


def v(x):
    calls.append(x)
    return x


print(1 < 2 < 3, 3 > 2 > 1, 1 < 3 < 2, 1 == 1 == 1, 1 == 1 != 2)
print(v(1) < v(2) < v(3), calls)
calls.clear()
print(v(5) < v(2) < v(9), calls)
calls.clear()
print(v(1) < v(2) > v(0) <= v(0), calls)
x = 7
print(0 <= x < 10, 0 <= x < 5, 10 > x >= 7)
print(1 < 2 in [2, 3], "a" < "b" < "c", (1, 2) < (1, 3) < (2,))
print(None is None is None)
a = b = [1]
print(a is b is not None, a == b == [1], [1] is [1])
