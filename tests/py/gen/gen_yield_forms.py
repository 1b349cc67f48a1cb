# yield in the positions the grammar allows: statements, assignments,
# parenthesised expressions, arguments, containers and lambdas.
def forms():
    x = yield
    print("x", x)
    y = (yield 1) + 10
    print("y", y)
    print("arg", (yield 2))
    pair = [(yield 3), (yield 4)]
    print("pair", pair)
    yield
    return "end"


g = forms()
print(next(g))
print(g.send("a"))
print(g.send(5))
print(g.send("p"))
print(g.send("q"))
print(g.send("r"))
try:
    g.send(None)
except StopIteration as e:
    print("stop", e.value)

def yields_tuple():
    yield 1, 2
    v = yield from [3]
    yield v


print(list(yields_tuple()))
