# Generators feeding unpacking, membership, builtins and other generators;
# values on the stack and in many locals survive every pause.
def three():
    yield "a"
    yield "b"
    yield "c"


x, y, z = three()
first, *rest = three()
print(x, y, z, first, rest, "b" in three(), "q" in three())
print(list(map(str.upper, three())), list(filter(lambda s: s != "b", three())))
print(list(zip(three(), range(10))), dict(enumerate(three())))
print(sorted(three(), reverse=True), max(three()), "".join(three()))


def busy(n):
    a, b, c, d, e, f, g, h, i, j, k, l, m, o, p, q, r = range(17)
    got = [a, {b: [c, (yield d), e]}, f]
    got.append((g, h, (yield i), j, k))
    yield [l, m, o, p, q, r, got, n]


gen = busy("n")
print(next(gen), gen.send("s1"), gen.send("s2"))
