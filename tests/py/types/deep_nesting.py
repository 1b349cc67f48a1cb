# Containers nested deeper than the machine stack allows, or containing each
# other: comparing, hashing and printing them raises RuntimeError (the depth
# limit), never overruns the stack.
from _check import show
from collections import OrderedDict
a = [1]
b = [1]
a.append(b)
b.append(a)
t1 = [0]
t2 = [0]
t1[0] = (t2,)
t2[0] = (t1,)
d1 = {}
d2 = {}
d1[1] = d2
d2[1] = d1
o1 = OrderedDict()
o2 = OrderedDict()
o1[1] = o2
o2[1] = o1
s = []
s.append(s)
for case in (lambda: a == b, lambda: a < b, lambda: t1 == t2, lambda: d1 == d2, lambda: o1 == o2, lambda: a in b,
             lambda: sorted([a, b]), lambda: s == s, lambda: s.count(s), lambda: [s] == [s], lambda: repr(s)[:20],
             lambda: str(d1)[:5]):
    show(case, True)
x = ()
for i in range(3000):
    x = (x,)
f = frozenset()
depth = 0
try:
    for depth in range(1000):
        f = frozenset({f})
except RuntimeError as e:
    print('frozenset nesting stopped:', e)
for case in (lambda: hash(x), lambda: {x: 1}, lambda: x in {(): 1}, lambda: x == x, lambda: x == (x[0],), lambda: len(repr(x))):
    show(case, True)
print('still running')
