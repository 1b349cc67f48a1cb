# Comparisons, searches and sorts whose __eq__, __lt__ or key change the list
# under them: each ends with a result or a ValueError, never a stale item.
# A sort notices the change and says so where CPython keeps the old items.
class Evil:
    def __init__(self, v, l):
        self.v = v
        self.l = l
    def __eq__(self, o):
        self.l.clear()
        return False
    def __lt__(self, o):
        self.l.clear()
        return self.v < o.v
    __hash__ = None
l = []
l.extend(Evil(i, l) for i in range(20))
try:
    l.sort()
except Exception as e:
    print(type(e).__name__, e)
print(len(l))
l = []
l.extend(Evil(i, l) for i in range(20))
print(l.count(Evil(0, l)), len(l))
l = []
l.extend(Evil(i, l) for i in range(20))
try:
    print(l.index(Evil(0, l)))
except ValueError:
    print('ValueError')
l = []
l.extend(Evil(i, l) for i in range(20))
m = [Evil(i, l) for i in range(20)]
print(l == m, l < m)
l = list(range(50))
def key(x):
    l.clear()
    l.extend(range(3))
    return x
try:
    l.sort(key=key)
except Exception as e:
    print(type(e).__name__, e)
print(len(l))
l = list(range(50))
def key2(x):
    l.append(x)
    return x
try:
    l.sort(key=key2)
except Exception as e:
    print(type(e).__name__, e)
print(len(l) > 0)
l = [Evil(i, None) for i in range(5)]
class E2:
    def __init__(self, l): self.l = l
    def __eq__(self, o):
        del self.l[:]
        return True
l = [1, 2, 3]
print(E2(l) in l, l)
l = [1, 2, 3]
l2 = [E2(l), 2, 3]
print(l2 == l)
