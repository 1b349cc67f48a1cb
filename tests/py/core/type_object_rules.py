# Type objects and object's own methods: __name__, __bases__ and __dict__
# of classes, type() with one and three arguments and its refusals, bases
# that cannot be subclassed, special methods added to a class after it was
# subclassed, and object.__setattr__/__delattr__/__new__ on the wrong things.
class A:
    x = 1


class B(A):
    pass


class C(A, object):
    pass


def show(text, fn):
    try:
        print(text, "->", fn())
    except (TypeError, AttributeError) as e:
        print(text, "->", type(e).__name__ + ":", e)


show("names", lambda: (A.__name__, type(A()).__name__, type(A).__name__, int.__name__))
show("bases", lambda: (object.__bases__, A.__bases__ == (object,), B.__bases__ == (A,), len(C.__bases__)))
show("dict", lambda: (sorted(k for k in A.__dict__ if not k.startswith("__")), "x" in B.__dict__))
show("int dict", lambda: type(int.__dict__).__name__)
show("type(name, bases, dict)", lambda: type("T", (A,), {"y": 2})().x + type("T", (A,), {"y": 2}).y)
show("type(1, (), {})", lambda: type(1, (), {}))
show("type('T', [], {})", lambda: type("T", [], {}))
show("type('T', (), [])", lambda: type("T", (), []))
show("type('T', (1,), {})", lambda: type("T", (1,), {}))
show("type('T', (type(len),), {})", lambda: type("T", (type(len),), {}))
show("class of a function", lambda: type("T", (type(lambda: 0),), {}))
show("A.__dict__ store", lambda: A.__dict__.__setitem__("z", 1))
A.later = 5
del A.later
show("delete missing on class", lambda: delattr(A, "later"))


def add_property():
    A.p = property(lambda self: 1)


def add_setattr():
    A.__setattr__ = lambda self, n, v: None


show("add property to subclassed class", add_property)
show("add __setattr__ to subclassed class", add_setattr)


class Leaf:
    pass


Leaf.p = property(lambda self: "leaf property")
show("property added before subclassing", lambda: Leaf().p)
show("object.__setattr__ on int", lambda: object.__setattr__(1, "a", 2))
show("object.__setattr__ non-str name", lambda: object.__setattr__(A(), 5, 2))
show("object.__delattr__ missing", lambda: object.__delattr__(A(), "nope"))
show("object.__new__(int)", lambda: object.__new__(int))
show("object.__new__(A)", lambda: type(object.__new__(A)).__name__)
show("issubclass(1, A)", lambda: issubclass(1, A))
show("issubclass(A, 1)", lambda: issubclass(A, 1))
show("issubclass(B, (1, A))", lambda: issubclass(B, (1, A)))
show("isinstance(B(), (int, A))", lambda: isinstance(B(), (int, A)))
show("isinstance(1, object)", lambda: (isinstance(1, object), issubclass(B, object), issubclass(int, (str, object))))
show("repr of classes", lambda: (repr(A), repr(int), repr(type)))


# __class__ is always the object's class: a store of that name does not
# change it, by either way of reading it.
class Other:
    pass


obj = Leaf()
obj.__class__ = Other
print(obj.__class__ is Leaf, getattr(obj, "__class__") is Leaf, type(obj) is Leaf, isinstance(obj, Other))
