# The context of an exception raised by the runtime (not by a raise
# statement) inside a handler, a finally block or an __exit__ method is the
# exception being handled there, also when the new exception leaves the
# frame before anything catches it.
def in_handler():
    try:
        raise ValueError("first")
    except ValueError:
        return [][0]


def in_finally():
    try:
        raise KeyError("first")
    finally:
        None.attr


class Exit:
    def __enter__(self):
        return self

    def __exit__(self, *info):
        return 1 // 0


def in_exit():
    with Exit():
        raise TypeError("body")


def nested():
    try:
        raise ValueError("outer")
    except ValueError:
        try:
            raise KeyError("inner")
        except KeyError:
            return int("x")


for fn in (in_handler, in_finally, in_exit, nested):
    try:
        fn()
    except Exception as e:
        chain = []
        c = e
        while c is not None and len(chain) < 5:
            chain.append(type(c).__name__)
            c = c.__context__
        print(fn.__name__, " <- ".join(chain))
