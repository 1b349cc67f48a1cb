# Class look-ups answered again after every kind of change to a class or its
# bases: each case asks its question often enough to be remembered, changes
# the classes, then asks again.
import gc


def ask(f, times=3):
    out = None
    for _ in range(times):
        try:
            out = f()
        except Exception as e:
            out = type(e).__name__
    return out


def method_replaced():
    class A:
        def m(self):
            return "A.m"

    a = A()
    yield ask(lambda: a.m())
    A.m = lambda self: "new A.m"
    yield ask(lambda: a.m())
    yield ask(lambda: A.m(a))


def base_changes():
    class A:
        def m(self):
            return "A.m"

    class B(A):
        pass

    class C(B):
        pass

    c = C()
    yield ask(lambda: c.m())
    A.m = lambda self: "A.m again"
    yield ask(lambda: c.m())
    B.m = lambda self: "B.m shadows"  # a class nearer than the one that answered
    yield ask(lambda: c.m())
    del B.m
    yield ask(lambda: c.m())
    del A.m
    yield ask(lambda: c.m())
    yield ask(lambda: hasattr(c, "m"))


def subclass_made_later():
    class A:
        def m(self):
            return "A.m"

    a = A()
    yield ask(lambda: a.m())

    class S(A):
        def m(self):
            return "S.m"

    yield ask(lambda: (a.m(), S().m(), super(S, S()).m()))


def instance_members():
    class A:
        def m(self):
            return "method"

        v = "class value"

    a = A()
    yield ask(lambda: (a.m(), a.v))
    a.m = lambda: "instance function"
    a.v = "instance value"
    yield ask(lambda: (a.m(), a.v, A().m(), A().v))
    del a.m, a.v
    yield ask(lambda: (a.m(), a.v))


def properties():
    class A:
        def __init__(self):
            self._x = 1

        @property
        def ro(self):
            return "ro getter"

        @property
        def rw(self):
            return self._x

        @rw.setter
        def rw(self, value):
            self._x = value * 10

    a = A()
    yield ask(lambda: (a.ro, a.rw))
    a.rw = 4
    yield ask(lambda: a.rw)
    try:
        a.ro = 5
    except AttributeError:
        yield "read-only"
    yield ask(lambda: a.ro)
    A.rw = property(lambda self: "replaced getter")
    yield ask(lambda: a.rw)
    A.plain = "plain"
    yield ask(lambda: a.plain)
    A.plain = property(lambda self: "plain became a property")
    yield ask(lambda: a.plain)


def getattr_added_later():
    class A:
        pass

    a = A()
    yield ask(lambda: a.anything)
    A.__getattr__ = lambda self, name: "got " + name
    yield ask(lambda: (a.anything, a.other))
    del A.__getattr__
    yield ask(lambda: a.anything)


def static_and_class_methods():
    class A:
        @staticmethod
        def s():
            return "static"

        @classmethod
        def c(cls):
            return "class " + cls.__name__

    class B(A):
        pass

    b = B()
    yield ask(lambda: (b.s(), b.c(), B.s(), B.c(), A.c()))
    A.s = staticmethod(lambda: "static again")
    A.c = classmethod(lambda cls: "class again " + cls.__name__)
    yield ask(lambda: (b.s(), b.c(), B.s(), B.c(), A.c()))
    B.c = staticmethod(lambda: "now static on B")
    yield ask(lambda: (b.c(), B.c(), A.c()))


def super_after_changes():
    class A:
        def m(self):
            return "A.m"

    class B(A):
        def m(self):
            return "B+" + super().m()

    b = B()
    yield ask(lambda: b.m())
    A.m = lambda self: "A.m replaced"
    yield ask(lambda: b.m())
    del A.m
    yield ask(lambda: b.m())


def special_methods():
    class A:
        def __init__(self, v):
            self.v = v

    yield ask(lambda: A(1) + A(2))
    A.__add__ = lambda self, other: self.v + other.v
    yield ask(lambda: A(1) + A(2))
    A.__init__ = lambda self, v: setattr(self, "v", v * 100)
    yield ask(lambda: A(1) + A(2))
    A.__len__ = lambda self: 7
    A.__getitem__ = lambda self, i: i * 2
    A.__call__ = lambda self: "called"
    yield ask(lambda: (len(A(0)), A(0)[4], A(0)()))
    del A.__len__, A.__getitem__, A.__call__
    yield ask(lambda: len(A(0)))
    yield ask(lambda: A(0)[1])
    yield ask(lambda: A(0)())


def new_added_later():
    class A:
        pass

    yield ask(lambda: type(A()).__name__)

    def new(cls):
        return "made by __new__"

    A.__new__ = staticmethod(new)
    yield ask(lambda: A())


def multiple_bases():
    class A:
        pass

    class B(A):
        pass

    class C:
        def m(self):
            return "C.m"

    class D(B, C):
        pass

    d = D()
    yield ask(lambda: d.m())
    A.m = lambda self: "A.m"  # the first base's branch is searched first
    yield ask(lambda: d.m())
    B.m = lambda self: "B.m"
    yield ask(lambda: d.m())
    del A.m, B.m
    yield ask(lambda: d.m())


def native_base():
    class L(list):
        def first(self):
            return self[0]

    x = L([3, 4])
    yield ask(lambda: (x.first(), x.count(3), len(x)))
    L.first = lambda self: "first replaced"
    L.count = lambda self, v: "count replaced"
    yield ask(lambda: (x.first(), x.count(3)))
    del L.count
    yield ask(lambda: x.count(4))


def dict_given_to_type():
    ns = {"m": lambda self: "from the dict"}
    A = type("A", (), ns)
    a = A()
    yield ask(lambda: a.m())
    ns["m"] = lambda self: "changed in the dict"
    ns["extra"] = 1
    yield ask(lambda: (a.m(), hasattr(a, "extra"), sorted(ns)))


def class_body_locals():
    class A:
        def m(self):
            return "body m"

        body = locals()

    a = A()
    yield ask(lambda: a.m())
    A.body["m"] = lambda self: "changed through locals()"
    yield ask(lambda: a.m())


def classes_made_again():
    # A class that is collected may leave its record's place to the next one.
    for i in range(6):
        class A:
            v = i

            def m(self):
                return self.v * 10

        a = A()
        yield ask(lambda: (a.m(), a.v, A.v))
        del A, a
        gc.collect()


def native_types_made_again():
    # A named-tuple type may take the place of a collected class.
    from collections import namedtuple

    for n in range(1, 13):
        class A:
            count = "the class's count"

        yield ask(lambda: (A.count, A().count))
        del A
        gc.collect()
        NT = namedtuple("NT", ["f%d" % i for i in range(n)])
        t = NT(*range(n))
        yield ask(lambda: (NT.count(t, 0), t.f0, hasattr(NT, "missing")))
        del NT, t
        gc.collect()


def many_classes_and_names():
    classes = []
    for i in range(24):
        ns = {}
        for j in range(6):
            ns["m%d" % j] = (lambda k: lambda self: k)(i * 10 + j)
        classes.append(type("K%d" % i, (), ns))
    objs = [k() for k in classes]

    def total():
        return sum(getattr(o, "m%d" % j)() for o in objs for j in range(6))

    yield ask(total)
    for k in classes[::3]:
        k.m2 = lambda self: -1
    del classes[5].m4
    yield ask(total)


def class_values_beside_descriptors():
    class Desc:
        def __get__(self, obj, cls):
            return "described"

    class Plain:
        def __repr__(self):
            return "Plain()"

    class A:
        @property
        def p(self):
            return "property"

        desc = Desc()
        plain = Plain()
        values = (1, -(2**40), 2.5, "text", b"raw", (1, 2), [3], None, len, float("inf"))

    for name, value in zip("abcdefghij", A.values):
        setattr(A, name, value)
    a = A()
    yield ask(lambda: (a.p, a.desc, a.plain, [getattr(a, n) for n in "abcdefgh"], a.i is len, a.j))
    A.plain = Desc()
    A.c = Desc()
    yield ask(lambda: (a.plain, a.c, a.j))


def members_of_every_size():
    # Members shadow methods however many an instance has, and deleted ones stop shadowing.
    class A:
        def m(self):
            return "method"

    out = []
    for count in (0, 1, 2, 3, 5, 8, 16, 17, 40):
        a = A()
        for i in range(count):
            setattr(a, "x%d" % i, i)
        before = a.m()
        a.m = lambda: "member"
        shadowed = a.m()
        for i in range(0, count, 2):
            delattr(a, "x%d" % i)
        still = a.m()
        del a.m
        out.append((count, before, shadowed, still, a.m(), getattr(a, "x%d" % (count - 1), None)))
    yield out


cases = [
    members_of_every_size,
    class_values_beside_descriptors,
    method_replaced,
    base_changes,
    subclass_made_later,
    instance_members,
    properties,
    getattr_added_later,
    static_and_class_methods,
    super_after_changes,
    special_methods,
    new_added_later,
    multiple_bases,
    native_base,
    dict_given_to_type,
    class_body_locals,
    classes_made_again,
    native_types_made_again,
    many_classes_and_names,
]
for case in cases:
    print(case.__name__, list(case()))
