# Deep await chains, exceptions crossing await levels, and closing a
# suspended coroutine.
from _loop import Yield, run


async def depth(n):
    if n == 0:
        await Yield()
        return 0
    return 1 + await depth(n - 1)


async def thrower(n):
    if n == 0:
        await Yield()
        raise ValueError("bottom")
    try:
        return await thrower(n - 1)
    finally:
        log.append(n)


async def catcher():
    try:
        await thrower(3)
    except ValueError as e:
        return "caught " + str(e)


log = []
print(run(depth(40), catcher()), log)


async def guarded():
    try:
        await Yield()
        await Yield()
    finally:
        print("guarded finally")


c = guarded()
c.send(None)
c.close()
print("closed")


class IterAwait:
    def __await__(self):
        return iter(["a", "b"])


async def awaits_iter():
    r = await IterAwait()
    return r


c = awaits_iter()
print(c.send(None), c.send(None))
try:
    c.send(None)
except StopIteration as e:
    print("stop", e.value)
