# Starred targets in assignments and for loops.
first, *rest = [1, 2, 3, 4]
print(first, rest)
*init, last = "abcd"
print(init, last)
a, *mid, z = range(6)
print(a, mid, z)
a, *mid, z = (1, 2)
print(a, mid, z)
head, *tail = [9]
print(head, tail)
(a, *b), c = [1, 2, 3], 4
print(a, b, c)
for x, *ys in [(1, 2, 3), (4,), (5, 6)]:
    print(x, ys)
a, b, *c = iter([1, 2, 3, 4, 5])
print(a, b, c)
*all_of_it, = [7, 8]
print(all_of_it)
try:
    a, b, *c = [1]
except ValueError:
    print("too few values")
