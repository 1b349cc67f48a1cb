# Decorators: plain, with arguments, stacked, on methods.
log = []


def trace(fn):
    def wrapper(*args, **kwargs):
        log.append(fn.__name__)
        return fn(*args, **kwargs)

    return wrapper


def times(n):
    def deco(fn):
        def wrapper(x):
            for _ in range(n):
                x = fn(x)
            return x

        return wrapper

    return deco


@trace
def hello(name):
    return "hello " + name


@times(3)
def double(x):
    return x * 2


@trace
@times(2)
def inc(x):
    return x + 1


print(hello("w"), double(1), inc(0), log)


def register(table):
    def deco(fn):
        table.append(fn)
        return fn

    return deco


handlers = []


@register(handlers)
def h1():
    return 1


@register(handlers)
def h2():
    return 2


print([h() for h in handlers], h1 is handlers[0])


class Box:
    @trace
    def get(self):
        return "box"


print(Box().get(), log[-1])


def replace_with_value(fn):
    return 42


@replace_with_value
def gone():
    pass


print(gone)
