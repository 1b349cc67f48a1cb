# An assignment expression inside a comprehension binds in the enclosing scope.
data = [3, 8, 1, 9]
print([last := v for v in data], last)
print(any((found := v) > 5 for v in data), found)


def f():
    hits = [y for v in range(5) if (y := v * v) > 4]
    return hits, y


print(f())


def counter():
    total = 0
    sums = [total := total + v for v in range(4)]
    return sums, total


print(counter())
if (n := len(data)) > 3:
    print("long", n)
while (chunk := data[:2]):
    print(chunk)
    data = data[2:]
