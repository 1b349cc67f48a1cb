# An inventory with properties, class methods, sorting and error handling.
class OutOfStock(Exception):
    pass


class Item:
    def __init__(self, name, price, qty=0):
        self.name, self.price, self.qty = name, price, qty

    @property
    def value(self):
        return self.price * self.qty

    def take(self, n):
        if n > self.qty:
            raise OutOfStock(self.name)
        self.qty -= n
        return n

    def __repr__(self):
        return "%s x%d @%d" % (self.name, self.qty, self.price)


class Inventory:
    def __init__(self):
        self.items = {}

    def add(self, *items):
        for it in items:
            self.items[it.name] = it
        return self

    def total(self):
        return sum(it.value for it in self.items.values())

    def order(self, **wanted):
        taken = {}
        for name, n in sorted(wanted.items()):
            try:
                taken[name] = self.items[name].take(n)
            except KeyError:
                taken[name] = "unknown"
            except OutOfStock as e:
                taken[name] = "out of " + e.args[0]
        return sorted(taken.items())


inv = Inventory().add(Item("bolt", 2, 100), Item("nut", 1, 50), Item("gear", 30, 2))
print(inv.total())
print(inv.order(bolt=10, gear=3, cog=1))
print(sorted(inv.items.values(), key=lambda i: (-i.value, i.name)))
print(inv.total())
