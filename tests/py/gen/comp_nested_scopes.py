# Comprehensions close over variables of several enclosing scopes.
def outer(a):
    def middle(b):
        return [[a + b + c for c in range(d)] for d in range(3)]
    return middle


print(outer(10)(100))


class Grid:
    def __init__(self, w, h):
        self.w, self.h = w, h

    def cells(self):
        return [(x, y) for y in range(self.h) for x in range(self.w) if (x + y) % 2 == 0]

    def table(self):
        return {y: [self.w * y + x for x in range(self.w)] for y in range(self.h)}


g = Grid(3, 2)
print(g.cells(), sorted(g.table().items()))


def counters():
    count = 0

    def bump():
        nonlocal count
        count += 1
        return count
    return [bump() for _ in range(3)], count


print(counters())


def gen_of_comps(n):
    for i in range(n):
        yield [i * j for j in range(i)]


print(list(gen_of_comps(4)))
print([list(g) for g in [(x for x in range(k)) for k in range(3)]])
