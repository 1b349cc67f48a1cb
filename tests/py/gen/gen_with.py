# A generator suspended inside a with block exits the manager when closed
# or when it finishes, and a thrown exception reaches __exit__.
class CM:
    def __init__(self, name):
        self.name = name

    def __enter__(self):
        print("enter", self.name)
        return self

    def __exit__(self, t, v, tb):
        print("exit", self.name, t.__name__ if t else None)
        return t is KeyError


def inside(name):
    with CM(name):
        yield 1
        yield 2
    yield "after"


g = inside("close")
next(g)
g.close()

print(list(inside("full")))

g = inside("throw")
next(g)
print(g.throw(KeyError))
try:
    g = inside("throw2")
    next(g)
    g.throw(ValueError("v"))
except ValueError as e:
    print("ValueError", e)
