# __setattr__/__delattr__ delegating through super(), and __getattr__ that caches or chains.
class Validated:
    def __setattr__(self, name, value):
        if name.startswith("n") and not isinstance(value, int):
            raise TypeError(name + " must be int")
        super().__setattr__(name, value)
    def __delattr__(self, name):
        if name == "keep":
            raise AttributeError("cannot delete keep")
        super().__delattr__(name)
v = Validated()
v.num = 3
v.label = "x"
v.keep = 1
try:
    v.num2 = "bad"
except TypeError as e:
    print(e)
del v.label
try:
    del v.keep
except AttributeError as e:
    print(e)
print(sorted(v.__dict__.items()))
class Lazy:
    def __getattr__(self, name):
        value = len(name)
        setattr(self, name, value)
        return value
l = Lazy()
print(l.abc, l.abc, "abc" in l.__dict__, l.__dict__)
class Chain:
    def __init__(self, path=()):
        self.path = path
    def __getattr__(self, name):
        return Chain(self.path + (name,))
    def __call__(self):
        return ".".join(self.path)
print(Chain().a.b.c(), Chain().x())
