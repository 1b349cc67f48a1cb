# Exception attributes: args, StopIteration's value, OSError's errno,
# strerror, filename and filename2 by argument count, and names that are not
# attributes of exceptions at all.
def attrs(e, names):
    out = []
    for n in names:
        try:
            out.append(n + "=" + repr(getattr(e, n)))
        except AttributeError:
            out.append(n + " missing")
    return ", ".join(out)


os_names = ["errno", "strerror", "filename", "filename2"]
for args in [(), (2,), (2, "msg"), (2, "msg", "f1"), (2, "msg", "f1", 0), (2, "msg", "f1", 0, "f2"),
             ("nan",), (5, 6, 7, 8, 9, 10)]:
    print("OSError", args, attrs(OSError(*args), os_names))
print("TimeoutError", attrs(TimeoutError(110, "t"), os_names))
for e in [StopIteration(), StopIteration(5), StopIteration(5, 6), ValueError(5)]:
    print(type(e).__name__, e.args, attrs(e, ["value"]))
print(attrs(ValueError(2, "x"), ["errno", "filename", "message", "__cause__", "__context__"]))
e = KeyError("k")
print(e.__suppress_context__, e.__traceback__, e.args is e.args)
try:
    e.args = (1,)
except AttributeError:
    print("args is read-only")
try:
    e.extra = 1
except AttributeError:
    print("native exceptions take no new attributes")


def gen():
    yield 1
    return "done"


g = gen()
next(g)
try:
    next(g)
except StopIteration as s:
    print("return value", s.value, s.args)
