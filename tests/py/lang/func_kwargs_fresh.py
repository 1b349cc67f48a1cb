# **kwargs and *args are fresh objects on every call.
def collect(**kw):
    kw["seen"] = True
    return kw


base = {"a": 1}
r = collect(**base)
print(sorted(r.items()), sorted(base.items()), r is base)


def star(*args):
    return args


t = (1, 2)
print(star(*t) == t, type(star(*[1])).__name__, star())


def mutate(*args, **kw):
    args = args + (99,)
    kw.clear()
    return args


kw = {"z": 1}
print(mutate(1, **kw), kw)


def defaults_shared(x, store={}):
    store[x] = len(store)
    return sorted(store.items())


print(defaults_shared("a"), defaults_shared("b"))
