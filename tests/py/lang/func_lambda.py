# Lambdas: defaults, closures, immediate calls, as key functions.
square = lambda x: x * x
add = lambda a, b=1: a + b
print(square(7), add(2), add(2, 3))
print((lambda *a, **k: (a, sorted(k)))(1, 2, z=3))
print((lambda: "no args")())
pairs = [(3, "c"), (1, "a"), (2, "b")]
print(sorted(pairs, key=lambda p: p[1], reverse=True))
print(list(map(lambda x: x + 1, [1, 2, 3])))
print(list(filter(lambda x: x % 2, range(7))))
compose = lambda f, g: lambda x: f(g(x))
print(compose(square, add)(3))
print((lambda x: (lambda y: x * y))(6)(7))
cond = lambda n: "neg" if n < 0 else "zero" if n == 0 else "pos"
print([cond(n) for n in (-1, 0, 1)])
print(square.__name__)
