# Exceptions from Python code that built-in code called (a key function
# under sorted(), __eq__ under list.index()) reach the caller; the traceback
# lists the Python frames they left, the built-in call leaving no entry.
class Item:
    def __init__(self, v):
        self.v = v

    def __eq__(self, other):
        return self.v == other.missing

    def __repr__(self):
        return "Item(%d)" % self.v


def order(items):
    return sorted(items, key=lambda i: i.v // 0)


def find(items):
    return items.index(Item(1))


for fn in (order, find):
    try:
        fn([Item(2), Item(1)])
    except (ZeroDivisionError, AttributeError) as e:
        print(type(e).__name__, "caught")


def show(items):
    return "{}".format(items)


print(show([Item(3)]))
find([Item(5)])
