for a, b in [(7, 3), (-7, 3), (7, -3), (0, 5), (2**40, 3), (-(2**70), 7)]:
    print(a + b, a - b, a * b, a // b, a % b, divmod(a, b), a ** 2)
print(1 << 62, (1 << 62) >> 61, 0xFF & 0x0F, 6 | 9, 6 ^ 3, ~5)
print(10 == 10.0, 3 < 4 < 5, 1 if 0 else 2)
print(int("123") + 1, str(45) + "6", abs(-3))
