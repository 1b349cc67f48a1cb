# Runtime errors raised inside a generator's handler or finally block, while
# it handles a thrown exception, its own exception or the GeneratorExit of
# close(), carry the handled exception as their context.
def chain(e):
    out = []
    while e is not None and len(out) < 5:
        out.append(type(e).__name__)
        e = e.__context__
    return out


def g():
    try:
        yield 1
    except KeyError:
        {}["inner"]


def h():
    try:
        raise ValueError("v")
    except ValueError:
        yield 1
        [][1]


for make, action in [(g, lambda it: it.throw(KeyError("k"))), (h, lambda it: next(it))]:
    it = make()
    next(it)
    try:
        action(it)
    except Exception as e:
        print(make.__name__, chain(e))


def closer():
    try:
        yield 1
    finally:
        raise RuntimeError("in finally")


c = closer()
next(c)
try:
    c.close()
except RuntimeError as e:
    print("close", chain(e))
