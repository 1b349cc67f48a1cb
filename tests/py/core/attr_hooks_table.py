# __getattr__ is asked only for names not found otherwise; __setattr__ and
# __delattr__ see every store and delete, and object's own versions do the
# real work; attributes made by them are visible normally.
class Hooks:
    def __init__(self):
        object.__setattr__(self, "log", [])

    def __getattr__(self, name):
        self.log.append("get " + name)
        if name.startswith("auto_"):
            return name[5:]
        raise AttributeError(name)

    def __setattr__(self, name, value):
        self.log.append("set " + name)
        if name == "frozen":
            raise AttributeError("frozen is read-only")
        object.__setattr__(self, name, value * 2 if isinstance(value, int) else value)

    def __delattr__(self, name):
        self.log.append("del " + name)
        if name == "keep":
            return
        object.__delattr__(self, name)


h = Hooks()
h.a = 5
h.keep = "k"
print(h.a, h.auto_name, h.keep)
for action in [lambda: h.missing, lambda: setattr(h, "frozen", 1), lambda: delattr(h, "nothing")]:
    try:
        action()
    except AttributeError as e:
        # The runtime's own text for a missing name differs from CPython's.
        print("AttributeError", e.args[0] if e.args[0] in ("missing", "frozen is read-only") else "")
del h.keep
del h.a
print(hasattr(h, "a"), h.keep, getattr(h, "auto_x", None), getattr(h, "zz", "default"))
print(h.log)
