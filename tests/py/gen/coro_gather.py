# A tiny gather: one coroutine waits for several others that the driver runs
# interleaved, each finishing at a different step.
class Task:
    def __init__(self, coro):
        self.coro = coro
        self.done = False
        self.result = None


class Pause:
    def __await__(self):
        yield


def run(main):
    tasks = [Task(main)]
    pending = list(tasks)
    while pending:
        for t in list(pending):
            try:
                spawned = t.coro.send(None)
                if isinstance(spawned, Task):
                    tasks.append(spawned)
                    pending.append(spawned)
            except StopIteration as e:
                t.done, t.result = True, e.value
                pending.remove(t)
    return tasks[0].result


class Spawn:
    def __init__(self, coro):
        self.task = Task(coro)

    def __await__(self):
        yield self.task
        return self.task


async def wait_all(tasks):
    while not all(t.done for t in tasks):
        await Pause()
    return [t.result for t in tasks]


async def job(name, steps):
    for _ in range(steps):
        await Pause()
    return name * steps


async def main():
    tasks = []
    for n, k in (("x", 3), ("y", 1), ("z", 2)):
        tasks.append(await Spawn(job(n, k)))
    return await wait_all(tasks)


print(run(main()))
