# Class variables as counters and registries; class bodies run code.
class Registry:
    items = []
    count = 0

    def __init__(self, name):
        self.name = name
        Registry.count += 1
        type(self).items.append(name)


class Sub(Registry):
    pass


Registry("a")
Sub("b")
print(Registry.count, Registry.items, Sub.items is Registry.items)


class Computed:
    base = 10
    doubled = base * 2
    names = [str(i) for i in range(3)]
    if base > 5:
        big = True
    else:
        big = False

    def method(self):
        return self.doubled


print(Computed.doubled, Computed.names, Computed.big, Computed().method())


class Counter:
    n = 0

    def bump(self):
        self.n += 1
        return self.n


c1, c2 = Counter(), Counter()
print(c1.bump(), c1.bump(), c2.bump(), Counter.n)
