# Recursion with no Python function between its levels: a special method
# that is itself an instance whose __call__ is that instance, reached through
# every slot that calls one; a class whose __init__ is the class;
# and class lattices deep enough that the walks over their bases recurse.
# Each ends in the recursion error (a call through __call__ once overflowed
# the machine stack and halted the board).
from _deep import report


def looped(name):
    # An instance a of a class whose __call__ and `name` are a itself.
    cls = type("Loop", (), {})
    a = cls()
    cls.__call__ = a
    if name != "__call__":
        setattr(cls, name, a)
    return cls, a


def holder(name):
    # A class whose attribute x is a descriptor whose `name` method loops.
    d = looped(name)[1]
    return type("Holder", (), {"x": d})()


def store(o, key, value):
    o[key] = value


def remove(o, key):
    del o[key]


def set_x(o):
    o.x = 1


def del_x(o):
    del o.x


SLOTS = [
    ("__call__", lambda a: a()),
    ("__call__", lambda a: a(1, k=2)),
    ("__call__", lambda a: a(*[1])),
    ("__getattr__", lambda a: a.missing),
    ("__getitem__", lambda a: a[0]),
    ("__setitem__", lambda a: store(a, 0, 1)),
    ("__delitem__", lambda a: remove(a, 0)),
    ("__eq__", lambda a: a == 1),
    ("__lt__", lambda a: a < 1),
    ("__add__", lambda a: a + 1),
    ("__radd__", lambda a: 1 + a),
    ("__neg__", lambda a: -a),
    ("__hash__", lambda a: hash(a)),
    ("__len__", lambda a: len(a)),
    ("__bool__", lambda a: not a),
    ("__repr__", lambda a: repr(a)),
    ("__str__", lambda a: str(a)),
    ("__iter__", lambda a: iter(a)),
    ("__next__", lambda a: next(a)),
    ("__contains__", lambda a: 1 in a),
    ("__setattr__", set_x),
    ("__delattr__", del_x),
]
cases = []
for name, use in SLOTS:
    cls, a = looped(name)
    cases.append((name, lambda use=use, a=a: use(a)))
cases.append(("staticmethod __call__", lambda: (lambda c: setattr(c, "__call__", staticmethod(c())) or c()())(type("S", (), {}))))
cases.append(("__init__ from a looped instance", lambda: (lambda c, a: setattr(c, "__init__", a) or c())(*looped("__call__"))))
cases.append(("key of sorted", lambda: sorted([1, 2], key=looped("__call__")[1])))
cases.append(("function of map", lambda: list(map(looped("__call__")[1], [1]))))
cases.append(("__set__", lambda: set_x(holder("__set__"))))
cases.append(("__delete__", lambda: del_x(holder("__delete__"))))


def own_init():
    cls = type("OwnInit", (), {})
    cls.__init__ = cls
    cls()


cases.append(("__init__ is the class", own_init))
report(cases)


# Every class here has two bases, so each walk over the bases (a missing
# attribute, isinstance, the native-base count when a class is made) takes
# one native level per class. CPython keeps no such walk; the board's stack
# runs out at a few hundred levels (a RuntimeError), and nothing crashes.
class Mixin:
    pass


def lattice(n):
    c = type("C0", (), {})
    for i in range(1, n):
        c = type("C%d" % i, (c, Mixin), {})
    return c


def answers(fn):
    # True for a True result or either error.
    try:
        return fn() is True
    except (RuntimeError, AttributeError):
        return True


for n in (300, 1000):
    print(answers(lambda: lattice(n)().missing), answers(lambda: isinstance(lattice(n)(), Mixin)))
