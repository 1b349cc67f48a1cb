# Scoping: local, enclosing, global, builtin; class bodies do not enclose methods.
x = "global"


def local_shadow():
    x = "local"
    return x


def reads_enclosing():
    x = "enclosing"

    def inner():
        return x

    return inner()


def reads_global():
    return x


print(local_shadow(), reads_enclosing(), reads_global(), x)


class C:
    x = "class"

    def method(self):
        return x

    y = x + "!"


print(C().method(), C.y, C.x)


def builtin_shadow():
    len = lambda s: 42
    return len("abc")


print(builtin_shadow(), len("abc"))
len_backup = len


def uses_later_global():
    return later


later = "defined after the function"
print(uses_later_global())


def comprehension_scope():
    v = "outer"
    values = [v for v in range(3)]
    return v, values


print(comprehension_scope())
