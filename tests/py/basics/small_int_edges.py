# Operators on small ints at the edges of the one-word range, and set
# membership across ints, bools, floats and strings built at run time.
edge = 2**30 - 1
low = -(2**30)
for a, b in [(edge, 1), (edge, 2), (low, -1), (low, 2), (-7, 3), (7, -3), (-7, -3), (0, 5), (46341, 46341), (-46341, 46341)]:
    x = a
    x *= b
    y = a
    y %= b
    print(a * b, a % b, x, y, a == b, a != b, a & b, a | b, a ^ b, a == a, a != a)
    z = a
    z &= b
    z |= 3
    z ^= b
    print(z, a % -b, -a % b)
for a in (0, 1, -1, edge):
    try:
        print(a % 0)
    except ZeroDivisionError:
        print("ZeroDivisionError", a)
print(True == 1, 1 == True, True * 3, 3 % True, 2 & True)
names = "".join(["al", "pha"])
s = {1, 2, 3, edge, low, "alpha", (1, 2)}
print(True in s, 1.0 in s, 2.5 in s, names in s, "beta" in s, (1, 2) in s, float(edge) in s)
t = set()
for i in range(300):
    t.add(i % 37)
    if i % 3 == 0:
        t.discard((i * 7) % 37)
print(sorted(t), 36 in t, 37 in t)
