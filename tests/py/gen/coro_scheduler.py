# Several coroutines interleave under the round-robin driver.
from _loop import Yield, run

log = []


async def worker(name, n):
    for i in range(n):
        log.append((name, i))
        await Yield()
    return name * n


async def boss():
    a = await worker("a", 2)
    log.append(("boss", a))
    return len(a)


print(run(worker("x", 3), worker("y", 1), boss()))
print(log)
