# __getattr__ is asked only for names not found normally.
class Proxy:
    def __init__(self, target):
        self.target = target
        self.misses = []

    def __getattr__(self, name):
        self.misses.append(name)
        return getattr(self.target, name)


class Target:
    color = "red"

    def hello(self):
        return "hello from target"


p = Proxy(Target())
print(p.color, p.hello(), p.misses)
print(p.target.color, p.misses)


class Dynamic:
    known = 1

    def __getattr__(self, name):
        if name.startswith("get_"):
            return lambda: name[4:]
        raise AttributeError(name)


d = Dynamic()
print(d.known, d.get_value(), d.get_x())
try:
    d.other
except AttributeError as e:
    print("AttributeError", e)
print(hasattr(d, "get_z"), hasattr(d, "zzz"), getattr(d, "zzz", "dflt"))
