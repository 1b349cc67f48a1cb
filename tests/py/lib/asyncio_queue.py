# The task queue's order (wrap-around keys, removal from inside the heap) and
# a small scheduler written here over Task and TaskQueue: tasks await each
# other, finish with values or errors, and cancel one another.
import time

import _asyncio

PERIOD = 1 << 29


q = _asyncio.TaskQueue()
print(q.peek())
tasks = {}
for key in (30, 10, 20, PERIOD - 3, 5, 7, 100, 50, 40, 60):
    t = _asyncio.Task(key)
    tasks[key] = t
    q.push(t, key)
print(q.peek().coro)
q.remove(tasks[50])
q.remove(tasks[50])
q.remove(tasks[7])
order = []
while q.peek() is not None:
    order.append(q.pop().coro)
print(order)
try:
    q.pop()
except IndexError as e:
    print("IndexError", e)
t = _asyncio.Task(1)
print(t.data, t.state, t.ph_key, t.done())
q.push(t, 3)
try:
    q.push(t, 4)
except ValueError as e:
    print("ValueError", e)


# The scheduler: a run queue, the current task, and CancelledError (a
# built-in exception stands in for the scheduler's own).
CancelledError = EOFError
run_queue = _asyncio.TaskQueue()
ctx = {"cur_task": None, "_task_queue": run_queue, "CancelledError": CancelledError}


def now():
    return time.monotonic_ns() // 1000000 % PERIOD


def spawn(gen):
    t = _asyncio.Task(gen, ctx)
    run_queue.push(t)
    return t


def sleep(ms):
    run_queue.push(ctx["cur_task"], (now() + ms) % PERIOD)
    yield


def finish(t, error):
    if t.state is True:
        t.state = None
    else:
        while t.state.peek() is not None:
            run_queue.push(t.state.pop())
        t.state = False
    t.data = error


def run():
    while run_queue.peek() is not None:
        t = run_queue.pop()
        ctx["cur_task"] = t
        error, t.data = t.data, None
        try:
            if error is None:
                t.coro.send(None)
            else:
                t.coro.throw(error)
        except StopIteration:
            finish(t, None)
        except Exception as e:
            finish(t, e)


def worker(name, ms, fail=False):
    print(name, "starts")
    yield from sleep(ms)
    if fail:
        raise ValueError(name)
    print(name, "ends")


def waiter(name, other):
    try:
        yield from other
        print(name, "saw", "its end")
    except Exception as e:
        print(name, "saw", repr(e))


def canceller(victim):
    yield from sleep(1)
    print("cancel", victim.cancel(), victim.cancel() if victim.done() else "pending")


def self_canceller():
    try:
        ctx["cur_task"].cancel()
    except RuntimeError as e:
        print("RuntimeError", e)
    yield


# Sleeps are long next to the run, so the order never depends on the clock.
a = spawn(worker("a", 200000))
b = spawn(worker("b", 100000, fail=True))
spawn(waiter("wa", a))
spawn(waiter("wb", b))
c = spawn(worker("c", 10000000))
spawn(waiter("wc", c))
spawn(canceller(c))
spawn(self_canceller())
run()
print(a.done(), b.done(), c.done(), a.state, type(b.data).__name__, type(c.data).__name__)
print(a.cancel())
late = spawn(waiter("late", a))
run()
d = _asyncio.Task(None)
d.state = 5
try:
    iter(d)
except RuntimeError as e:
    print("RuntimeError", e)
