# Generator expressions: lazy, single pass, outermost iterable taken at once.
def source(n):
    print("source", n)
    return range(n)


g = (x * 2 for x in source(3))
print("made")
print(next(g), list(g), list(g))

print(sum(x for x in range(10) if x % 3), max((len(s) for s in ["ab", "c"]), default=0))
print(list((x, y) for x in range(3) for y in range(x)))
print(sorted(c for c in "hello" if c != "l"))
print(", ".join(str(i) for i in range(4)))
print(any(x > 2 for x in [1, 2, 3]), all(x for x in []))

items = [1, 2]
g = (i for i in items)
items.append(3)
items = None
print(list(g))

g = (x for x in [])
print(type(g).__name__, list(g))
nested = ((y for y in range(x)) for x in range(3))
print([list(n) for n in nested])
