# Nesting, copying and identity across the container types.
a = [1, [2, 3], (4, [5])]
b = a.copy()
b[1].append(9)
b[0] = 0
print(a, b, a[2][1] is b[2][1], a == b, a[1] is b[1])
c = a[:]
c[2][1].append(6)
print(a, c)
m = [[0] * 3] * 2
m[0][0] = 1
print(m)
n = [[0] * 3 for _ in range(2)]
n[0][0] = 1
print(n)
d = {'k': [1]}
e = dict(d)
e['k'].append(2)
e['j'] = 1
print(sorted(d.items()), sorted(e.items()))
t = ([],)
t[0].append(1)
print(t, t == ([1],), len(t))
s = {(1, 2), (1, 2), (2, 1)}
print(sorted(s), (1, 2) in s)
x = [1, 2, 3]
y = x
y += [4]
print(x is y, x)
z = (1, 2)
w = z
w += (3,)
print(z is w, z, w)
l = [3, 1, 2]
print(sorted(l), l, l.sort(), l)
r = [[3, 'c'], [1, 'a'], [2, 'b']]
r.sort()
print(r, [k for k, _ in r], list(zip(*r)))
deep = []
cur = deep
for i in range(50):
    cur.append([i])
    cur = cur[-1]
print(str(deep)[:40], len(str(deep)))
keys = {str(i): i for i in range(30)}
print(sum(keys.values()), sorted(keys)[:5], len(keys))
print([1, 2] * 0 == [], [(), ()] == [()] * 2, list(map(list, [(1, 2), (3,)])))
a, (b, *c), d = 1, (2, 3, 4), 5
print(a, b, c, d)
first, *rest = 'hello'
print(first, rest)
*init, last = range(4)
print(init, last)
