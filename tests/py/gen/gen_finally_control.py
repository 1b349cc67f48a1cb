# Control flow leaving finally blocks inside generators: a return that
# swallows a thrown exception, a break out of a finally, GeneratorExit passing
# through handlers, and else/finally clauses around yields.
def g():
    try:
        yield 1
    finally:
        return "from finally"
x = g()
next(x)
try:
    x.throw(ValueError("lost"))
except StopIteration as e:
    print("stop", e.value)
def h():
    for i in range(3):
        try:
            yield i
        finally:
            if i == 1:
                break
    yield "after"
print(list(h()))
def k():
    while True:
        try:
            v = yield
        except GeneratorExit:
            print("exit")
            raise
        finally:
            print("fin")
z = k(); next(z); z.send(1); z.close()
def gen_in_gen():
    def inner():
        yield from range(3)
    return list(inner())
print(gen_in_gen())
g2 = (i for i in range(3))
print(next(g2), list(g2))
def deep_try():
    try:
        try:
            yield 1
        except KeyError:
            yield "k"
        else:
            yield "else"
    finally:
        yield "fin"
print(list(deep_try()))
d = deep_try(); next(d); print(d.throw(KeyError), list(d))
