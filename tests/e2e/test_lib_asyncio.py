"""The task queue against a sorted-list model: random pushes, pops and
removals of tasks anywhere in the pairing heap, with keys that wrap."""
import random

from libcheck import run

PERIOD = 1 << 29


def test_random_queue_operations_match_a_sorted_model(tmp_path):
    rnd = random.Random(9)
    base = PERIOD - 500  # keys wrap through zero part way
    ops, model, live, outputs = [], [], set(), []
    for _ in range(600):
        op = rnd.random()
        if op < 0.5 or not model:
            n = rnd.randrange(400)
            if n in live:
                continue
            live.add(n)
            model.append(n)
            ops.append(("push", n))
        elif op < 0.75:
            model.sort()
            n = model.pop(0)
            live.discard(n)
            ops.append(("pop", n))
            outputs.append(str(n))
        else:
            n = rnd.choice(model + [999])
            if n in live:
                model.remove(n)
                live.discard(n)
            ops.append(("remove", n))
    model.sort()
    outputs += [str(n) for n in model]
    letter = {"push": "u", "pop": "o", "remove": "r"}
    text = " ".join(f"{letter[op]}{n}" for op, n in ops)
    prog = f"""
import _asyncio
q = _asyncio.TaskQueue()
tasks = {{}}
for word in {text!r}.split():
    op, n = word[0], int(word[1:])
    if op == "u":
        tasks[n] = _asyncio.Task(n)
        q.push(tasks[n], ({base} + n) % {PERIOD})
    elif op == "o":
        print(q.pop().coro)
    else:
        q.remove(tasks.get(n) or _asyncio.Task(n))
while q.peek() is not None:
    print(q.pop().coro)
"""
    assert run(prog, tmp_path) == outputs
