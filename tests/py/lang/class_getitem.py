# __getitem__, __setitem__, __delitem__, __len__, __contains__.
class Grid:
    def __init__(self, w, h):
        self.w, self.h = w, h
        self.cells = {}

    def __getitem__(self, pos):
        return self.cells.get(pos, ".")

    def __setitem__(self, pos, v):
        self.cells[pos] = v

    def __delitem__(self, pos):
        del self.cells[pos]

    def __len__(self):
        return len(self.cells)

    def __contains__(self, pos):
        return pos in self.cells


g = Grid(3, 2)
g[0, 0] = "a"
g[2, 1] = "b"
print(g[0, 0], g[1, 1], len(g), (2, 1) in g, (1, 1) in g)
del g[0, 0]
print(len(g), (0, 0) in g)
print(bool(g), bool(Grid(1, 1)))


class Seq:
    def __getitem__(self, i):
        if i >= 4:
            raise IndexError
        return i * 10


print(list(Seq()), 20 in Seq(), 25 in Seq())


class Sliced:
    def __getitem__(self, k):
        if isinstance(k, slice):
            return ("slice", k.start, k.stop, k.step)
        return ("index", k)


s = Sliced()
print(s[1], s[1:5], s[::2], s[-1])
