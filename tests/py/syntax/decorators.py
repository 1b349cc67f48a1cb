# Built-in ombrelang decorators are taken by the compiler and never called;
# CPython has no such module, so the expectation is written out.
@ombrelang.bytecode
def a(x):
    return x + 1


@ombrelang.native(optional=True)
def b(x):
    return x * 2


@ombrelang.viper(optional=True)
def c(x):
    return -x


def trace(f):
    def wrapper(*args):
        print("calling", args)
        return f(*args)
    return wrapper


@trace
@ombrelang.bytecode
def d(x):
    return x


print(a(1), b(2), c(3), d(4))
