# str and repr of exceptions with no, one and several arguments, for native
# types, derived classes and the types whose printing has its own rules.
class Derived(KeyError):
    pass


class WithStr(Exception):
    def __str__(self):
        return "custom"


samples = [
    ValueError(), ValueError("v"), ValueError(1, 2), ValueError(("t",)), ValueError(None),
    KeyError(), KeyError("k"), KeyError(1, "k"), IndexError(3), StopIteration(), StopIteration(7),
    Derived(), Derived("d"), Derived("a", "b"), WithStr(), WithStr("ignored"),
    OSError(), OSError("text"), OSError(2), OSError(2, "name"), OSError(2, "name", "file"),
    OSError(9), OSError(9, "bad"), OSError(200), OSError(99999, "no text"), OSError("2", "x"), OSError(2.0, "x"),
    TimeoutError(2, "sub"), Exception(Exception("inner")), SystemExit(3), RuntimeError(""),
]
for e in samples:
    print(type(e).__name__, "|", str(e), "|", repr(e), "|", len(e.args))
print("%s/%r" % (KeyError("k"), KeyError("k")), "{}/{!r}".format(ValueError(1, 2), ValueError()))
print([ValueError("in list")], (KeyError(),))
