# Generator expressions as call arguments and in conditions.
data = [5, 3, 8, 1]
print(sorted(x for x in data if x > 2), tuple(x * 2 for x in data))
print(dict((k, v) for k, v in zip("ab", data)))
print(set(c for c in "aabbc") == {"a", "b", "c"}, list(reversed([x for x in data])))
print(min((x for x in data), key=lambda v: abs(v - 4)), sum((x for x in data), 100))
print(list(map(lambda p: p[0] + p[1], ((a, b) for a in "xy" for b in "12"))))
g = (x for x in data)
print(5 in g, list(g))
print(list(enumerate(x.upper() for x in "ab")))
print("".join(reversed("".join(c for c in "hello" if c not in "l"))))


def uses_outer(n):
    m = n * 2
    return list(x + m for x in range(n) if x != m)


print(uses_outer(3))
