# Many live generators at once, with collections in between, keep their state.
import gc


def counter(start):
    n = start
    while True:
        n += 1
        yield n


gens = [counter(i * 100) for i in range(50)]
for step in range(3):
    values = [next(g) for g in gens]
    gc.collect()
print(values[:3], values[-1], sum(values))
junk = [[i] * 10 for i in range(200)]
gc.collect()
print([next(gens[i]) for i in (0, 49)])


def long_run():
    for i in range(20000):
        yield str(i)


total = 0
for s in long_run():
    total += len(s)
print(total)
