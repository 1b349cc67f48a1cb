# Coroutine methods on classes, multiple async with items, async for with else.
from _loop import Yield, run


class Resource:
    opened = []

    def __init__(self, name):
        self.name = name

    async def __aenter__(self):
        Resource.opened.append(self.name)
        return self.name

    async def __aexit__(self, *exc):
        Resource.opened.remove(self.name)


class Service:
    def __init__(self):
        self.calls = 0

    async def call(self, v):
        self.calls += 1
        await Yield()
        return v * 2

    @staticmethod
    async def static(v):
        return -v


class Items:
    def __init__(self, items):
        self.items = list(items)

    def __aiter__(self):
        return self

    async def __anext__(self):
        if not self.items:
            raise StopAsyncIteration
        return self.items.pop(0)


async def main():
    s = Service()
    out = [await s.call(1), await s.call(2), await Service.static(3)]
    async with Resource("a") as a, Resource("b") as b:
        out.append((a, b, list(Resource.opened)))
    out.append(list(Resource.opened))
    async for v in Items("xy"):
        out.append(v)
    else:
        out.append("else")
    return out, s.calls


print(run(main()))
