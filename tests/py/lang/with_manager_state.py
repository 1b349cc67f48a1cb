# Context managers: exit status seen by __exit__, exits from inside try blocks, re-entry.
class A:
    def __init__(self):
        self.items = []
    def __enter__(self):
        return self.items
    def __exit__(self, t, v, tb):
        self.items.append(t is None)
a = A()
with a as items:
    items.append("in")
print(a.items)
def exits():
    out = []
    for i in range(3):
        with A() as it:
            try:
                if i == 0:
                    continue
                if i == 1:
                    raise KeyError
                return out + it
            except KeyError:
                out.append("k")
            finally:
                out.append("f%d" % i)
    return out
print(exits())
class Reentrant:
    def __init__(self): self.depth = 0
    def __enter__(self):
        self.depth += 1
        return self.depth
    def __exit__(self, *a):
        self.depth -= 1
r = Reentrant()
with r as d1:
    with r as d2:
        print(d1, d2, r.depth)
print(r.depth)
