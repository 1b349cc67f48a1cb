# Classes made with type(name, bases, dict).
def hello(self):
    return "hello from " + type(self).__name__


Base = type("Base", (), {"greet": hello, "kind": "base"})
Child = type("Child", (Base,), {"kind": "child", "extra": lambda self: 42})
c = Child()
print(c.greet(), c.kind, c.extra(), Base.kind, Child.__name__)
print(isinstance(c, Base), issubclass(Child, Base), Child.__bases__ == (Base,))
print(type(c) is Child, type(Child) is type, type(type) is type, type(1) is int)
print(type("x").__name__, type([]).__name__, type(None).__name__)
