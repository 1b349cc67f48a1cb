# Slice loads of every sign and step on lists, and of step 1 on tuples.
L = list(range(8))
B = [None, 0, 1, 3, -1, -3, 8, 20, -20]
STEPS = [None, 1, 2, 3, -1, -2, -3, 7, -9]
for a in B:
    for b in B:
        print(a, b, [L[a:b:c] for c in STEPS], L[a:b] == list(tuple(L)[a:b]),
              [list(range(8)[a:b:c]) == L[a:b:c] for c in STEPS])
print(L[::-1], [][::-1], [1][::2], L[slice(2, None)], L[slice(None)], L[slice(-2, None, -1)])
