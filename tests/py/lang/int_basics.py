# Integer arithmetic as normal code uses it: division, modulo, powers, bits, big values.
pairs = [(7, 2), (-7, 2), (7, -2), (-7, -2), (0, 5), (6, 3)]
for a, b in pairs:
    print(a, b, a // b, a % b, divmod(a, b), a * b, a - b)
print(2 ** 10, 2 ** 31, 2 ** 64, (-2) ** 3, 10 ** 0, 3 ** 40)
print(1 << 30, 1 << 31, 1 << 70, -1 >> 3, 1024 >> 3, (1 << 100) >> 98)
print(0b1010 & 0b0110, 0b1010 | 0b0110, 0b1010 ^ 0b0110, ~5, ~-1)
big = 123456789012345678901234567890
print(big * big, big // 7, big % 1000, -big // 13, big + 1 - big)
print(abs(-big), -big < 0, big > 2 ** 90, big == int(str(big)))
print(int("42"), int("-17"), int("ff", 16), int("777", 8), int("101", 2), int(" 12 "))
print(hex(255), oct(8), bin(5), hex(-16), hex(2 ** 40))
print(max(3, 9, 1), min([4, -2]), sum(range(101)), pow(3, 4), pow(2, 10) % 1000)
print(7 / 2, 2 ** -1, 6 / 3, round(2.5), round(3.5), int(7.9), int(-7.9))
print(1000000 * 1000000, 2 ** 30 + 2 ** 30, -(2 ** 30) - 2 ** 30)
x = 2 ** 62
print(x // 2 ** 31, x % 12345, str(x)[:5], len(str(2 ** 200)))
