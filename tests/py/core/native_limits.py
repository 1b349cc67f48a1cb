# Where classes derived from built-in types have limits: the native part
# answers the truth value and the special methods it has (an overridden
# __len__ does not change bool()), a native method used in __init__ before
# super().__init__() is refused, a native part made from the call's own
# arguments gets its keywords too, unbound native methods take only the
# exact type as self, list repetition in place makes a new list, and slice
# cannot be derived from.
class Counted(list):
    def __len__(self):
        return 7


c = Counted()
print(len(c), bool(c), bool(Counted([1])), "yes" if c else "no")


class Early(list):
    def __init__(self, items):
        self.append(0)
        super().__init__(items)


class Late(list):
    def __init__(self, items):
        super().__init__(items)
        self.append(0)


try:
    Early([1])
except NotImplementedError as e:
    print("NotImplementedError:", e)
print(Late([1]))


class Coded(Exception):
    def __init__(self, msg, *, code=0):
        self.code = code


for make in [lambda: Coded("m"), lambda: Coded("m", code=3)]:
    try:
        e = make()
        print("made", e.args, e.code)
    except TypeError as t:
        print("TypeError:", t)


class Sub(list):
    pass


s = Sub([1])
for text, fn in [("list.append", lambda: list.append(s, 2)), ("list.__len__ via len", lambda: len(s)),
                 ("dict.get", lambda: dict.get(type("D", (dict,), {})(), 1))]:
    try:
        print(text, "->", fn())
    except TypeError as e:
        print(text, "-> TypeError:", e)
s.append(3)
print(s)
lst = [1, 2]
alias = lst
lst *= 2
print(lst, alias, lst is alias)


# slice may be named as a base, but no instance of such a class is made,
# whether through the native part or through __new__.
class Cut(slice):
    pass


class CutNew(slice):
    def __new__(cls, *args):
        return super().__new__(cls)


for make in [lambda: Cut(1), lambda: Cut(1, 5, 2), lambda: CutNew(2)]:
    try:
        print("made", make())
    except NotImplementedError as e:
        print("NotImplementedError:", e)
print(slice(1, 5, 2), issubclass(Cut, slice))
