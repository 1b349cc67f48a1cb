# for-loops over ranges whose values cross the small-int limit or run to the
# ends of the 32-bit word, in both directions, with break, continue and else,
# over a range iterator made beforehand or handed to a comprehension, and
# inside generators left mid-loop.
W = 2**31 - 1
S = 2**30
RANGES = [(S - 3, S + 3), (-S + 2, -S - 3, -1), (S - 2, W, 2**29), (W - 3, W), (-W, -W + 3),
          (W, W - 7, -3), (-W + 3, -W, -2), (0, W, S), (W, -W, -S), (5, 5), (3, 1), (-2, 3)]
for args in RANGES:
    seen = []
    for i in range(*args):
        seen.append(i)
    print(args, seen, [type(v) is int for v in seen].count(True), i if seen else None)

for args in RANGES:
    out = []
    for i in range(*args):
        if i % 2 == 0:
            continue
        out.append(i - 1)
        if len(out) == 2:
            break
    else:
        out.append("done")
    print(out)

it = iter(range(S - 2, S + 2))
next(it)
for i in it:
    print("rest", i)
print(list(it), [i * j for i in range(3) for j in range(S - 1, S + 1)])
print(sum(x for x in range(S - 2, S + 2)), [x - S for x in range(W, W - 9, -4)], {x for x in range(-S - 1, -S + 2)})


def gen(args):
    for i in range(*args):
        yield i + 1


def take(g):
    try:
        return next(g)
    except StopIteration:
        return "none"


for args in RANGES:
    g = gen(args)
    print(take(g), take(g))
    g.close()
    print(list(g))
g = gen((S - 1, S + 5))
print(next(g))
try:
    g.throw(ValueError("stop"))
except ValueError as e:
    print("thrown", e, list(g))
