# Big integers of thousands of digits: text round trips, shifts, powers and
# identities that CPython's int checks digit for digit.
n = 3 ** 2000
s = str(n)
print(len(s), s[:20], s[-20:], int(s) == n, hash(int(s)) == hash(n))
m = int('9' * 1500) + 1
print(m == 10 ** 1500, len(str(m)), str(m).count('0'), (m - 1) % 9)
x = (1 << 5000) - 1
print(x.bit_length(), bin(x).count('1'), hex(x)[:6], hex(x)[-4:], (x + 1) >> 4999, x >> 5000, -x >> 4999)
print((x * x) % (2 ** 61 - 1), (x * x + x) // x == x + 1, divmod(-x, 10 ** 100)[1] % 10 ** 10)
f = 1
for i in range(1, 301):
    f *= i
print(len(str(f)), str(f)[:15], f % (10 ** 74) == 0, f % (10 ** 75) == 0, f // (299 * 300) % 1000)
a, b = 0, 1
for _ in range(3000):
    a, b = b, a + b
print(len(str(a)), a % 1000000007, b // a, (b * b - a * b - a * a) in (1, -1))
p = 2 ** 127 - 1
print(pow(3, 100) % p, (3 ** 100) % p, (2 ** 127) % p, (p * p) // p == p, (-p) // 7, (-p) % 7)
print(int.from_bytes(x.to_bytes(625, 'big'), 'big') == x, x.to_bytes(626, 'little')[-2:], (x & -x), (x | (x + 1)).bit_length())
print(sum(int(c) for c in str(2 ** 3000)), str(-(10 ** 200))[:3], str(10 ** 200 - 1).count('9'))
