# Step-1 slice stores and deletions on lists over every bound pair, and item
# stores.
from _check import table
# Step-1 slice assignment and deletion over every bound pair and value length.
B = [None, 0, 1, 3, -1, -3, 5, 20, -20]
VALUES = [[], [9], [7, 8], (6, 5, 4), list(range(10, 17))]
for a in B:
    for b in B:
        for v in VALUES:
            l = [0, 1, 2, 3, 4]
            l[a:b] = v
            print(a, b, v, l)
        l = [0, 1, 2, 3, 4]
        del l[a:b]
        print('del', a, b, l)
l = [0, 1, 2]
l[1:2] = l
print(l)
l = [0, 1, 2]
l[:] = l
print(l)
l = [0, 1, 2]
l[0:0] = l
print(l)
def assign(l, i, v):
    l[i] = v
    return l
def delete(l, i):
    del l[i]
    return l
table([lambda: assign([1, 2], 0, 5), lambda: assign([1, 2], -1, 5), lambda: assign([1, 2], 2, 5),
       lambda: assign([1, 2], -3, 5), lambda: delete([1, 2, 3], 1), lambda: delete([1, 2], 5),
       lambda: delete([1, 2], -1), lambda: assign([1, 2], slice(0, 1), 7), lambda: assign([1], 'a', 2)])
