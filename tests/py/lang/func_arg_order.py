# Arguments are evaluated left to right, before the call, exactly once.
log = []


def val(tag, v):
    log.append(tag)
    return v


def f(*args, **kwargs):
    return args, sorted(kwargs)


print(f(val("a", 1), val("b", 2), k=val("c", 3)), log)
log.clear()
print(f(*val("star", [1, 2]), val("after", 3), **val("dstar", {"x": 1})), log)
log.clear()


def target():
    log.append("callee")
    return f


target()(val("arg", 0))
print(log)
log.clear()
d = {}
d[val("key", "k")] = val("value", "v")
print(log)
log.clear()
x = val("left", 1) + val("right", 2) * val("mul", 3)
print(x, log)
log.clear()
lst = [val(str(i), i) for i in range(3)]
print(lst, log)
