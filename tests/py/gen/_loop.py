# A small round-robin driver for coroutines: each task is stepped with
# send(None) until it finishes; a yielded value of "sleep" just passes the turn.
class Yield:
    def __await__(self):
        yield "sleep"


def run(*coros):
    tasks = list(coros)
    results = {}
    while tasks:
        for t in list(tasks):
            try:
                t.send(None)
            except StopIteration as e:
                results[id(t)] = e.value
                tasks.remove(t)
    return [results[id(c)] for c in coros]
