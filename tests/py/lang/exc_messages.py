# Error messages of the runtime: the texts differ from CPython's.
def f(a, b=2):
    return a + b


def g(a, *, b):
    return a, b


def h(a, b, c=1):
    return a


def show(fn):
    try:
        fn()
    except Exception as e:
        print(type(e).__name__ + ":", e)


show(lambda: f())
show(lambda: f(1, 2, 3))
show(lambda: g(1))
show(lambda: g(1, c=2))
show(lambda: g(1, b=2, **{"b": 3}))
show(lambda: h(c=2))
show(lambda: undefined_name)
show(lambda: 1 + "a")
show(lambda: 1 // 0)
show(lambda: int("z"))
show(lambda: None.attr)
show(lambda: len(5))
show(lambda: (1, 2)[5])
show(lambda: {}["key"])
show(lambda: hash([]))
show(lambda: 1 << -1)


def local_before():
    print(x)
    x = 1


show(local_before)
show(lambda: next(iter([])))
