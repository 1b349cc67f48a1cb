# List slice assignment from lists (the flip of a permutation, rotations,
# reversed copies of itself), with bounds that are small ints, big ints and
# bools, and values that are lists and tuples.


def flips(perm):
    perm = perm[:]
    n = 0
    while perm[0]:
        k = perm[0]
        perm[:k + 1] = perm[k::-1]
        n += 1
    return n, perm


print([flips(p) for p in ([1, 0], [2, 0, 1], [3, 1, 2, 0], [4, 3, 0, 2, 1])])

rot = list(range(6))
for r in range(1, 6):
    first = rot[0]
    rot[:r] = rot[1:r + 1]
    rot[r] = first
    print(rot)

BOUNDS = [0, 2, -1, True, False, 2**40, -2**40, -2**30, 2**30 - 1, None]
for a in BOUNDS:
    for b in BOUNDS:
        l = list(range(7))
        l[a:b] = l[b:a:-1]
        r = list(range(7))[a:b:-1]
        print(l, r, list(range(7))[a:b:1], list(range(7))[a:b:2] == list(range(7))[slice(a, b, 2)])

VALUES = [lambda l: l, lambda l: l[::-1], lambda l: l[1:3],
          lambda l: tuple(l[::2]), lambda l: [], lambda l: list(range(9))]
for at in [(0, 2), (1, 3), (0, 7), (3, 3), (6, 7), (-2, None), (None, None)]:
    rows = []
    for make in VALUES:
        l = list(range(7))
        l[at[0]:at[1]] = make(l)
        rows.append(l)
    print(at, rows)

# Self-assignment of every length keeps the items alive and in order.
l = [[i] for i in range(5)]
l[1:4] = l
l[:] = l[::-1]
l[2:2] = l[:1]
print(l, len(l))

for value in [None, 5]:
    l = [1, 2, 3]
    try:
        l[0:1] = value
        print(l)
    except TypeError:
        print("TypeError", type(value).__name__, l)
for step in [0, 2**40]:
    try:
        print([1, 2, 3][::step])
    except ValueError as e:
        print("ValueError", e)
