# Comprehension edge cases: errors inside, StopIteration from next(), nested
# tuple targets, big results.
try:
    [1 // x for x in (1, 0)]
except ZeroDivisionError:
    print("ZeroDivisionError propagates")
it = iter([1])
try:
    [next(it) for _ in range(3)]
except StopIteration:
    print("StopIteration from inside a list comprehension propagates")
print([(a, b, c) for (a, b), c in [((1, 2), 3), ((4, 5), 6)]])
print([(h, t) for h, *t in ["abc", "de"]])
big = [i for i in range(5000)]
print(len(big), big[-1], sum(big))
dbig = {i: str(i) for i in range(1000)}
print(len(dbig), dbig[999], len({s for s in dbig.values()}))
print([x for x in range(3) if False], [[] for _ in range(2)])
