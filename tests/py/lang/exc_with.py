# with statements and exceptions: __exit__ arguments, suppression, nesting.
class Guard:
    def __init__(self, name, swallow=False):
        self.name = name
        self.swallow = swallow
        self.events = []

    def __enter__(self):
        self.events.append("enter")
        return self

    def __exit__(self, typ, value, tb):
        self.events.append(("exit", typ.__name__ if typ else None, value.args if value else None))
        return self.swallow


g = Guard("plain")
with g:
    pass
print(g.events)

g = Guard("raises")
try:
    with g:
        raise ValueError("boom")
except ValueError:
    print("propagated", g.events)

g = Guard("swallows", swallow=True)
with g:
    raise KeyError("quiet")
print("after swallow", g.events)


def in_loop():
    seen = []
    for i in range(4):
        with Guard(i, swallow=True) as gi:
            if i % 2:
                raise RuntimeError(i)
            seen.append(i)
        seen.append(gi.events[-1][1])
    return seen


print(in_loop())


class ExitRaises:
    def __enter__(self):
        return self

    def __exit__(self, *a):
        raise TypeError("from exit")


try:
    with ExitRaises():
        raise ValueError("body")
except TypeError as e:
    print("exit error wins", e, type(e.__context__).__name__)
