# Augmented assignment through properties, custom subscripts, class attributes and mixed numbers.
log = []
class P:
    def __init__(self): self._v = 1
    @property
    def v(self):
        log.append("get")
        return self._v
    @v.setter
    def v(self, x):
        log.append("set %r" % x)
        self._v = x
p = P()
p.v += 5
p.v *= 2
print(p.v, log)
class Grid:
    def __init__(self): self.d = {}
    def __getitem__(self, k):
        log.append("getitem %r" % (k,))
        return self.d.get(k, 0)
    def __setitem__(self, k, v):
        log.append("setitem %r %r" % (k, v))
        self.d[k] = v
log.clear()
g = Grid()
g[1, 2] += 3
g[3, 4] -= 1
print(sorted(g.d.items()), log)
class Holder:
    items = []
h = Holder()
h.items += [1]
print(Holder.items, h.items is Holder.items, "items" in h.__dict__)
n = 5
n += True
n -= 0.5
print(n, type(n).__name__)
s = [1, 2]
s[0], s[1] = s[1], s[0]
print(s)
i = 0
arr = [10, 20, 30]
i, arr[i] = 1, 99
print(i, arr)
