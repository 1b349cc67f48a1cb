# getattr, setattr, hasattr, delattr, callable, isinstance, issubclass, type, id and dir, against CPython.
class A:
    cls_attr = 1

    def method(self):
        return "m"


class B(A):
    pass


a = B()
setattr(a, "x", 5)
print(getattr(a, "x"), getattr(a, "cls_attr"), getattr(a, "missing", "dflt"), hasattr(a, "x"), hasattr(a, "nope"))
m = getattr(a, "method")
print(m(), callable(m))
delattr(a, "x")
print(hasattr(a, "x"), getattr(a, "x", None))
for name, f, args in [("getattr", getattr, (a, "x")), ("delattr", delattr, (a, "x")), ("getattr", getattr, (1, "nope"))]:
    try:
        f(*args)
    except AttributeError:
        print(name, "AttributeError")
try:
    getattr(a, 5)
except TypeError:
    print("getattr TypeError")


class Call:
    def __call__(self):
        return 1


print([callable(x) for x in [len, A, a, Call(), lambda: 0, 3, "s", A.method, print]])

print(isinstance(a, B), isinstance(a, A), isinstance(a, object), isinstance(A(), B), isinstance(3, (str, int)))
print(isinstance(3, bool), isinstance([], (tuple, dict, list)))
print(issubclass(B, A), issubclass(A, B), issubclass(B, B), issubclass(int, (str, object)))
print(issubclass(KeyError, LookupError), issubclass(ZeroDivisionError, ArithmeticError))
for args in [(3, 3), (B, 3)]:
    try:
        (isinstance if args[0] == 3 else issubclass)(*args)
    except TypeError:
        print("TypeError", args[1])

print(type(1), type("s"), type([]), type(A), type(type), type(None), type(a).__name__)
print(type(1) is int, type(a) is B, type("x")("y"), type(3)(4))
C = type("C", (A,), {"z": 9})
print(C.__name__, C().z, C().cls_attr, issubclass(C, A))

x = [1]
y = x
print(id(x) == id(y), id(x) == id([1]), type(id(x)) is int)


class WithDir:
    def __dir__(self):
        return ["b", "a"]


print(sorted(dir(WithDir())))
print(sorted(n for n in dir(a) if not n.startswith("__")))
print("cls_attr" in dir(A), "method" in dir(B), "append" in dir([]), "keys" in dir({}))
module_names = dir()
print(all(n in module_names for n in ["A", "B", "a", "m", "x", "y", "C"]))



# dir() lists what it can read: a property or __getattr__ that raises does not
# make dir() raise.
class Touchy:
    plain = 1

    @property
    def broken(self):
        raise ValueError("no")

    @property
    def fine(self):
        return 2

    def __getattr__(self, name):
        raise KeyError(name)


names = dir(Touchy())
print("plain" in names, "fine" in names, "__getattr__" in names)

