# Set-heavy code: building, membership, the set algebra, comprehensions and frozensets as keys.
def primes_below(n):
    composite = set()
    found = []
    for i in range(2, n):
        if i not in composite:
            found.append(i)
            composite.update(range(i * i, n, i))
    return found


total = 0
for round_ in range(6):
    evens = {i for i in range(0, 3000, 2)}
    threes = set(range(0, 3000, 3))
    total += len(evens & threes) + len(evens | threes) + len(evens - threes) + len(evens ^ threes)
    total += (6 in evens) + (7 in threes) + evens.isdisjoint({1, 3, 5}) + (threes >= {0, 3, 6})
    seen = set()
    for i in range(4000):
        k = (i * 7919 + round_) % 2500
        if k in seen:
            seen.discard(k)
        else:
            seen.add(k)
    total += len(seen)
    groups = {}
    for w in ("ab", "ba", "abc", "cab", "bca", "xyz", "zyx", "q"):
        groups.setdefault(frozenset(w), []).append(w)
    total += len(groups)
total += len(primes_below(6000))
print(total)
