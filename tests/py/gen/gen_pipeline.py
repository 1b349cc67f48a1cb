# Generator pipelines: home-made islice, chain, takewhile and a sieve.
def naturals(start=0):
    n = start
    while True:
        yield n
        n += 1


def islice(it, n):
    for _ in range(n):
        yield next(it)


def chain(*its):
    for it in its:
        yield from it


def takewhile(pred, it):
    for v in it:
        if not pred(v):
            return
        yield v


def sieve():
    seen = []
    for n in naturals(2):
        if all(n % p for p in seen):
            seen.append(n)
            yield n


print(list(islice(naturals(5), 4)))
print(list(chain("ab", [1], (x for x in range(2)))))
print(list(takewhile(lambda v: v < 30, sieve())))
squares = (x * x for x in naturals())
evens = (s for s in squares if s % 2 == 0)
print(list(islice(evens, 5)))
total = 0
for v in islice(naturals(), 10000):
    total += v
print(total)
