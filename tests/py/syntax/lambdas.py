# Lambda forms: defaults, star and keyword-only parameters, nesting,
# immediate calls and closures over loop variables.
f = lambda a, b=2, *rest, key=None, **kw: (a, b, rest, key, sorted(kw))
print(f(1), f(1, 3, 4, 5, key="k", z=1, y=2))
print((lambda: "called at once")(), (lambda *a: a)(1, 2), (lambda **k: sorted(k))(b=1, a=2))
compose = lambda g, h: lambda v: g(h(v))
print(compose(str, lambda v: v * 2)(21), list(map(lambda p: p[1], [(1, "a"), (2, "b")])))
adders = [lambda v, n=n: v + n for n in range(3)]
print([ad(10) for ad in adders])
print(sorted(["bb", "a", "ccc"], key=lambda s: -len(s)), (lambda x: x if x else "empty")(""))
print((lambda: (yield 1))().__class__.__name__)
