# Exceptions thrown into a coroutine reach the awaitable it is waiting on.
class Waiter:
    def __await__(self):
        try:
            yield "waiting"
        except ValueError as e:
            print("waiter saw", e)
            return "handled"
        return "plain"


async def task():
    r = await Waiter()
    print("task got", r)
    try:
        await Waiter()
    except KeyError:
        print("task caught KeyError")
    return "end"


c = task()
print(c.send(None))
print(c.throw(ValueError("v")))
try:
    c.throw(KeyError("k"))
except StopIteration as e:
    print("finished with", e.value)


async def plain():
    return 1


c = plain()
try:
    c.throw(RuntimeError("before start"))
except RuntimeError as e:
    print("RuntimeError:", e)
