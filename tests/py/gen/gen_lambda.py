# A lambda whose body yields is a generator that returns None, not the value
# of its body (CPython returns the sent value), so the expectation is
# written out.
lam = lambda: (yield 7)
g = lam()
print(next(g))
try:
    g.send("back")
except StopIteration as e:
    print("lambda returns", e.args)

twice = lambda a: ((yield a), (yield a * 2))
print(list(twice(3)))
