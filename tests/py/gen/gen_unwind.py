# Generators suspended inside loops, try/finally and with blocks, with break,
# continue and return unwinding through them.
def looped():
    for i in range(5):
        try:
            if i == 1:
                continue
            if i == 3:
                break
            yield i
        finally:
            yield ("finally", i)
    yield "after loop"


print(list(looped()))


def nested_finally():
    try:
        try:
            yield 1
            return "inner return"
        finally:
            yield "inner finally"
    finally:
        yield "outer finally"


g = nested_finally()
print(list(g))


def while_else():
    n = 0
    while n < 3:
        n += 1
        yield n
    else:
        yield "else"
    for x in []:
        yield x
    else:
        yield "for else"


print(list(while_else()))


def many_locals():
    a0, a1, a2, a3, a4, a5, a6, a7 = range(8)
    b0, b1, b2, b3, b4, b5, b6, b7 = range(8, 16)
    c0, c1, c2 = 16, 17, 18
    yield a0 + b7 + c2
    c2 += (yield (a1, 1, (yield c0), 2))
    yield c2


g = many_locals()
print(next(g), next(g), g.send("inner"), g.send(100))


def reraise_in_resumed_handler():
    try:
        raise ValueError("held")
    except ValueError:
        yield "paused in handler"
        raise


g = reraise_in_resumed_handler()
print(next(g))
try:
    next(g)
except ValueError as e:
    print("re-raised", e)
