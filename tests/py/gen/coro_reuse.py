# Awaiting a coroutine that already finished resumes nothing and gives None
# (CPython refuses to reuse it with RuntimeError), so the expectation is
# written out. A fresh coroutine object runs again.
async def value():
    return 5


async def twice():
    c = value()
    first = await c
    second = await c
    third = await value()
    return first, second, third


c = twice()
try:
    c.send(None)
except StopIteration as e:
    print(e.value)
