# Functions are objects: names, identity, attributes via dicts, equality.
def alpha():
    return 1


def beta():
    return 2


f = alpha
print(f is alpha, f == alpha, f == beta, f.__name__, beta.__name__)
print(alpha.__globals__ is globals())
table = {"a": alpha, "b": beta}
print(sorted((k, v()) for k, v in table.items()))
print(callable(alpha), callable(1), callable(print), callable(lambda: 0))
print(type(alpha).__name__)
print(str(alpha).startswith("<function alpha at "))


def outer():
    def inner():
        pass

    return inner


print(outer().__name__, outer() is outer())
funcs = [alpha, beta, alpha]
print(funcs.count(alpha), funcs.index(beta))
print(hash(alpha) == hash(alpha))
