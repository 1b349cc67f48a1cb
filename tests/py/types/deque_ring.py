# deque: a fixed ring with a required maximum length that drops from the
# other end when full, or raises "full" in its raising mode.
from collections import deque
from _check import show, table
def items(d):
    return [x for x in d]
d = deque((), 2)
for x in (1, 2, 3):
    d.append(x)
print(items(d), len(d))
d.appendleft(0)
print(items(d))
d.appendleft(-1)
print(items(d), d[0], d[-1], d[1])
d = deque((), 0)
for x in range(5):
    d.append(x)
    d.appendleft(x)
print(len(d), items(d), bool(d))
r = deque((), 2, 1)
show(lambda: r.append(1))
show(lambda: r.append(2))
show(lambda: r.append(3), True)
show(lambda: r.appendleft(0), True)
print(items(r))
d = deque(range(10), 4)
print(items(d), d.pop(), d.popleft(), items(d))
d.extend('abc')
print(items(d), len(d))
d[0] = 'first'
d[-1] = 'last'
print(items(d))
d = deque([1], 3)
for x in d:
    if x < 3:
        d.append(x + 1)
print(items(d))
# The ring wraps many times: contents stay those of a plain list model.
d, model = deque((), 5), []
for i in range(40):
    if i % 3 == 2:
        d.popleft()
        model.pop(0)
    else:
        d.append(i)
        model = (model + [i])[-5:]
print(items(d) == model, items(d))
def delete(q, i):
    del q[i]
table([lambda: deque([1, 2, 3], 2, 1), lambda: deque([1, 2], 5)[-1], lambda: deque([1], 5)[1], lambda: delete(deque([1], 5), 0),
       lambda: deque((), 3).pop(), lambda: deque((), 3).popleft(), lambda: deque([1]), lambda: deque([], -1),
       lambda: hash(deque((), 1)), lambda: deque([1], 2)[0:1], lambda: deque((), 2**30), lambda: len(deque('abcdef', 3)),
       lambda: deque(1, 2)], True)
# Extending a deque by itself appends the items it held at the call.
for maxlen, flags, start in ((5, 0, [1, 2]), (3, 0, [1, 2, 3]), (4, 1, [1]), (3, 1, [1, 2])):
    d = deque(start, maxlen, flags)
    show(lambda: d.extend(d), True)
    show(lambda: d.extend(d), True)
    print(items(d))
# Its own iterator, fresh or partly used, gives what it has left at the call.
for maxlen, flags, start, skip in ((5, 0, [1, 2], 0), (3, 0, [1, 2, 3], 0), (4, 0, [1, 2, 3], 2), (3, 1, [1, 2], 1)):
    d = deque(start, maxlen, flags)
    it = iter(d)
    for _ in range(skip):
        next(it)
    show(lambda: d.extend(it), True)
    print(items(d))
