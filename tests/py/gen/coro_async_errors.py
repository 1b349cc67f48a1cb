# async with whose __aenter__ or __aexit__ raises, async with left by break and
# continue, and an __anext__ that returns a coroutine from a plain method.
class AIter:
    def __init__(self):
        self.n = 0
    def __aiter__(self):
        return self
    def __anext__(self):
        return self._next()
    async def _next(self):
        self.n += 1
        if self.n > 2:
            raise StopAsyncIteration
        return self.n
class FailingEnter:
    async def __aenter__(self):
        raise ValueError("enter failed")
    async def __aexit__(self, *a):
        print("exit should not run")
class ExitRaises:
    async def __aenter__(self):
        return 1
    async def __aexit__(self, t, v, tb):
        raise KeyError("from exit")
async def main():
    out = []
    async for v in AIter():
        out.append(v)
    try:
        async with FailingEnter():
            out.append("body")
    except ValueError as e:
        out.append(str(e))
    try:
        async with ExitRaises():
            raise TypeError("body error")
    except KeyError as e:
        out.append(("KeyError", type(e.__context__).__name__))
    for i in range(2):
        async with ExitRaises() if False else AsyncNull():
            if i == 0:
                continue
            break
    out.append("loop done")
    return out
class AsyncNull:
    async def __aenter__(self): return None
    async def __aexit__(self, *a): print("null exit")
c = main()
try:
    c.send(None)
except StopIteration as e:
    print(e.value)
