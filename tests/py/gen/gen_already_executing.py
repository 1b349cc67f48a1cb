# A running generator cannot be resumed from inside itself.
def selfish():
    yield next(me)


me = selfish()
try:
    next(me)
except ValueError as e:
    print("ValueError:", e)


def sender():
    x = yield 1
    me2.send(x)
    yield 2


me2 = sender()
next(me2)
try:
    me2.send(5)
except ValueError as e:
    print("ValueError:", e)
print(list(me2))
