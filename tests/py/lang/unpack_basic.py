# Unpacking: tuples, lists, strings, nested targets, swaps.
a, b = 1, 2
a, b = b, a
print(a, b)
x, y, z = "xyz"
print(x, y, z)
[p, q] = (3, 4)
print(p, q)
(m, n), o = (5, 6), 7
print(m, n, o)
first, (second, (third,)) = [1, [2, [3]]]
print(first, second, third)
i = j = k = 0
print(i, j, k)
d = {"a": 1}
k, v = list(d.items())[0]
print(k, v)
for a, b in zip("ab", range(2)):
    print(a, b)
lst = [0, 0, 0]
lst[0], lst[2] = "L", "R"
print(lst)


class P:
    pass


o = P()
o.a, o.b = 10, 20
print(o.a, o.b)
for n, (c, w) in enumerate([("x", 1), ("y", 2)]):
    print(n, c, w)
for bad in ([1, 2, 3], [1]):
    try:
        a, b = bad
    except ValueError:
        print("ValueError for", len(bad))
