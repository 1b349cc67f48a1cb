# async with awaits __aenter__ and __aexit__; a true __aexit__ result swallows.
from _loop import Yield, run

log = []


class Manager:
    def __init__(self, name, swallow=False):
        self.name = name
        self.swallow = swallow

    async def __aenter__(self):
        await Yield()
        log.append(("enter", self.name))
        return self.name.upper()

    async def __aexit__(self, t, v, tb):
        await Yield()
        log.append(("exit", self.name, t.__name__ if t else None, str(v) if v else None))
        return self.swallow


async def normal():
    async with Manager("a") as x:
        log.append(("body", x))
    return "normal"


async def swallowed():
    async with Manager("b", True):
        raise ValueError("inside")
    return "swallowed"


async def propagated():
    try:
        async with Manager("c"):
            raise KeyError
    except KeyError:
        return "propagated"


async def returns_inside():
    async with Manager("d"):
        return "returned"


print(run(normal(), swallowed(), propagated(), returns_inside()))
for entry in log:
    print(entry)
