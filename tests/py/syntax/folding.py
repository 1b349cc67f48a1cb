# Constant expressions fold while compiling with the same results as at run
# time; what cannot fold is left to raise when it runs.
print(1 + 2 * 3, 2 ** 10, 7 // 2, -7 // 2, 7 % -3, 1 << 40, -(-5), ~5, +3)
print(2 ** 100, (1 << 70) >> 3, 10 ** 20 - 1, 0xff & 0x0f | 0x30 ^ 1)
print((1, 2) + (3,), "ab" * 3, not 0, not 1, True or undefined, 0 and undefined)
a = 5
print(a and True and 7, 0 or a, None or 0 or "last", 1 < a < 10, 1 < a < 3)
for expr in ("1 / 0", "1 // 0", "~1.5", "2 ** -1", "'a' + 1", "(1, 2) * 2"):
    try:
        print(expr, "=", eval(expr))
    except (ZeroDivisionError, TypeError) as e:
        print(expr, "raises", type(e).__name__)
print(-2 ** 2, (-2) ** 2, 2 ** 3 ** 2, 10 - 3 - 2, 2 * 3 % 4)
