# abs, bin, hex, oct, divmod, pow, round, hash and sum, against CPython.
big = 2 ** 70 + 12345
for x in [0, 7, -7, 255, -256, big, -big, True]:
    print(x, abs(x), bin(x), hex(x), oct(x))
print(abs(-2.5), abs(0.0))

for a, b in [(7, 2), (-7, 2), (7, -2), (-7, -2), (big, 97), (-big, 97), (7.5, 2), (-7.5, 2)]:
    print(a, b, divmod(a, b), divmod(a, b) == (a // b, a % b))
for a, b in [(2, 10), (-3, 3), (2, 100), (0, 0), (10, -1), (4, 0.5)]:
    print(a, b, pow(a, b), pow(a, b) == a ** b)

for x, n in [(25, -1), (35, -1), (15, -1), (-25, -1), (1234, -2), (7, 0), (7, 3), (big, -3)]:
    print(x, n, round(x, n), type(round(x, n)).__name__)
for x in [2.5, 3.5, -2.5, -0.5, 0.4999, 7.0, 1e3]:
    print(x, round(x), type(round(x)).__name__)
print(round(0.5, 0), round(12.0, 1), round(12.25, -1))

for x in [0, 1, -7, 12345, True, False, big == big]:
    print(hash(x))
print(hash(big) == hash(2 ** 70 + 12345), hash("abc") == hash("ab" + "c"), hash((1, 2)) == hash((1, 2)))
for bad in [[], {}, set()]:
    try:
        hash(bad)
    except TypeError:
        print("unhashable", type(bad).__name__)

print(sum([]), sum([1, 2, 3]), sum(range(101)), sum([0.5, 0.25]), sum([[1], [2]], []), sum((1, 2), 10))
print(sum(x * x for x in range(10)), sum([big, big]))
for args in [("ab",), ([1], 0)]:
    try:
        sum(*args)
    except TypeError:
        print("sum TypeError")
