# async for drives __aiter__/__anext__ until StopAsyncIteration.
from _loop import Yield, run


class Ticker:
    def __init__(self, n):
        self.n = n
        self.i = 0

    def __aiter__(self):
        return self

    async def __anext__(self):
        await Yield()
        if self.i >= self.n:
            raise StopAsyncIteration
        self.i += 1
        return self.i


async def collect(n):
    out = []
    async for v in Ticker(n):
        if v == 4:
            break
        out.append(v)
    else:
        out.append("else")
    return out


async def nested():
    pairs = []
    async for a in Ticker(2):
        async for b in Ticker(2):
            pairs.append((a, b))
    return pairs


class Failing(Ticker):
    async def __anext__(self):
        raise ValueError("anext failed")


async def failing():
    try:
        async for v in Failing(1):
            pass
    except ValueError as e:
        return str(e)


print(run(collect(2), collect(6), nested(), failing()))
