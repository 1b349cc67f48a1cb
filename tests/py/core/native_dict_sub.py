# A class derived from dict: item access through the native part, overridden
# __getitem__ and __setitem__ seen by subscripts, methods, views, iteration,
# comparison and keyword construction.
class Defaulting(dict):
    def __missing_like(self, key):
        return "no " + str(key)

    def __getitem__(self, key):
        if key in self:
            return super().__getitem__(key)
        return self.__missing_like(key)


class Logged(dict):
    def __init__(self, *args, **kw):
        super().__init__(*args, **kw)
        self.log = []

    def __setitem__(self, key, value):
        self.log.append(key)
        super().__setitem__(key, value)


d = Defaulting(a=1)
d["b"] = 2
print(d["a"], d["zz"], d.get("zz"), sorted(d), sorted(d.items()), len(d), "b" in d, d == {"a": 1, "b": 2})
lg = Logged({"x": 1}, y=2)
lg["z"] = 3
lg["x"] = 4
print(sorted(lg.items()), lg.log, lg.pop("y"), sorted(lg.keys()), sorted(lg.values()), isinstance(lg, dict))
lg.update({"q": 0})
print(sorted(lg), lg.setdefault("w", 9), lg.get("w"), dict(lg) == lg, type(dict(lg)).__name__)
del lg["q"]
print(sorted(lg), [k for k in sorted(lg)], bool(Logged()), len(Logged(a=1, b=2)), str(Logged(k=1)))
