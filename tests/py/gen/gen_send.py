# send() delivers values into the paused yield; the first resume must send None.
def echo():
    got = []
    while True:
        v = yield len(got)
        if v is None:
            return got
        got.append(v)


g = echo()
try:
    g.send(1)
except TypeError as e:
    print("TypeError:", e)
print(g.send(None), g.send("a"), g.send("b"))
try:
    g.send(None)
except StopIteration as e:
    print("returned", e.value)


def acc():
    total = 0
    while True:
        total += yield total


g = acc()
next(g)
print([g.send(x) for x in (1, 2, 3, 4)])
