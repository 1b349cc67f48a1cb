# __enter__ / __exit__: order of calls, values bound by as, suppression.
class Tag:
    def __init__(self, name, log):
        self.name, self.log = name, log

    def __enter__(self):
        self.log.append("enter " + self.name)
        return self.name.upper()

    def __exit__(self, typ, val, tb):
        self.log.append("exit %s %s" % (self.name, typ.__name__ if typ else None))
        return False


log = []
with Tag("a", log) as a, Tag("b", log) as b:
    log.append("body " + a + b)
print(log)

log = []
try:
    with Tag("outer", log):
        with Tag("inner", log):
            raise KeyError("k")
except KeyError:
    log.append("caught")
print(log)


class Suppress:
    def __init__(self, *types):
        self.types = types

    def __enter__(self):
        return self

    def __exit__(self, typ, val, tb):
        self.seen = val
        return typ is not None and issubclass(typ, self.types)


with Suppress(ValueError) as s:
    raise ValueError("hidden")
print("suppressed", s.seen.args)
try:
    with Suppress(ValueError):
        raise TypeError("shown")
except TypeError as e:
    print("propagated", e)


def early():
    with Tag("ret", log):
        return "returned"


log = []
print(early(), log)
