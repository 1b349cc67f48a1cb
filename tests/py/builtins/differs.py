# Builtins where this system's rules differ from CPython: next takes no
# default, print's sep and end must be strings, pow takes two arguments,
# sorted takes its key by keyword, round of a float works in single
# precision, and the messages are the system's own.
def show(label, f):
    try:
        print(label, repr(f()))
    except Exception as e:
        print(label, type(e).__name__, e.args[0] if e.args else "")


class Sink:
    def write(self, s):
        return len(s)


it = iter([1])
for label, f in [
    ("next default", lambda: next(it, 0)),
    ("print sep None", lambda: print(1, 2, sep=None)),
    ("print end 5", lambda: print(1, end=5)),
    ("pow 3 args", lambda: pow(2, 3, 5)),
    ("max empty", lambda: max([])),
    ("min empty", lambda: min(())),
    ("chr -1", lambda: chr(-1)),
    ("chr 0x110000", lambda: chr(0x110000)),
    ("ord ab", lambda: ord("ab")),
    ("sorted key positional", lambda: sorted([3, 1], None)),
    ("round 2.675", lambda: round(2.675, 2)),
    ("round 2.5", lambda: round(2.5)),
    ("str KeyError", lambda: str(KeyError("k"))),
    ("bool is no int", lambda: (isinstance(True, int), issubclass(bool, int))),
    ("print to a non-stream", lambda: print("x", file=Sink())),
]:
    show(label, f)
