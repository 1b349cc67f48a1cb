# async def bodies run only when driven; await returns the awaitable's result.
from _loop import Yield, run


class Value:
    def __init__(self, v):
        self.v = v

    def __await__(self):
        yield "step"
        return self.v


async def add(a, b):
    x = await Value(a)
    y = await Value(b)
    return x + y


async def chain():
    s = await add(1, 2)
    await Yield()
    return s * await add(3, 4)


c = add(5, 6)
print(type(c).__name__)
steps = []
try:
    while True:
        steps.append(c.send(None))
except StopIteration as e:
    print(steps, e.value)
print(run(chain(), add(10, 20)))


async def nothing():
    pass


print(run(nothing()))
c = nothing()
c.close()
print("closed an unstarted coroutine")
