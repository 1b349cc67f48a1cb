# An uncaught exception lists every frame it left: methods, a comprehension,
# a lambda. A call's line is the last line its arguments reached.
class Widget:
    def __init__(self, size):
        self.size = self.check(size)

    def check(self, size):
        if size < 0:
            raise ValueError("size %d" % size)
        return size


def build(sizes):
    return [Widget(s)
            for s in sizes]


apply = lambda f, v: f(v)
print(len(build([1, 2])))
apply(build,
      [3, -4])
