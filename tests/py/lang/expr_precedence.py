# Operator precedence and associativity.
print(-2 ** 2, (-2) ** 2, 2 ** 3 ** 2, 2 ** -1)
print(1 + 2 * 3, (1 + 2) * 3, 10 - 4 - 3, 100 // 10 // 3, 2 * 3 % 4)
print(1 | 2 ^ 3 & 4, (1 | 2) ^ 3, 1 << 2 + 1, 16 >> 1 >> 1)
print(not 1 == 2, not (1 and 0), 1 < 2 == True, -~5, ~-5)
print(True or False and False, (True or False) and False)
print(3 if 1 < 2 else 4 + 10, (lambda: 1 if False else 2)())
a = 5
print(a == 5 and a > 2 or a < 0, a & 1 == 1, (a & 1) == 1)
print(-3 % 5, -(3 % 5), 2 * -3, 10 / 4 * 2)
x = [1, 2, 3]
print(x[1] ** 2, -x[0], not x, [0] * 2 + [1])
